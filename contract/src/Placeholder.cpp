// placeholder
namespace KelmOstrel { void errorsPlaceholder() {} }
