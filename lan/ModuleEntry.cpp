// placeholder
extern "C" int ostrelModulePlaceholder2() { return 0; }
