// placeholder until the core library lands
namespace Kelm { void tessikPlaceholder() {} }
