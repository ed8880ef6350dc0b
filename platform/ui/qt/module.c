/* The toolkit back end's module is this folder's library linked whole into
   a shared object (see CMakeLists.txt); its entry, zvk_toolkit_connect, is
   in qt_backend.cpp.  A module needs a source of its own to be built from:
   this file is it, and adds nothing. */
typedef int zvk_toolkit_module_unit;
