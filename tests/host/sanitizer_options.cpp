// LeakSanitizer in this program. It cannot read the thread-local storage of a library that was
// unloaded (the add-in's, and the libraries loaded with it), and fails at the end of the
// process: the storage of threads is not read. What Qt's event loop keeps there (glib, and
// fontconfig's caches) is then not seen as held, and is left out.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libglib-2.0.so\n"; }
