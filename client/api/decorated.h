// The second name of each export.  Callers of the library on other systems
// know every function also by its lower-case name after an underscore,
// followed by an at sign and the byte count of its arguments.  An ELF
// symbol cannot carry that suffix (the linker reads "@" as a symbol
// version), so here the second name is the part before the at sign, an
// alias of the same code: ZVK_LOGIN is also "_zvk_login".
#pragma once

#define ZVK_DECORATED(plain, decorated) \
    extern "C" decltype(plain) decorated __attribute__((alias(#plain), visibility("default")))
