// placeholder
namespace KelmOstrel { void lanPlaceholder() {} }
