// placeholder
namespace KelmOstrel { void platformPlaceholder() {} }
