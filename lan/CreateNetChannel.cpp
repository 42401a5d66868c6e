// placeholder
extern "C" int ostrelModulePlaceholder() { return 0; }
