# Writes the dynamic list of zvkgui: the names the program must export,
# which are every name the modules it loads know (the ones they call
# into the program for, and their own copies of inline functions, class
# information and template code, which must stay bound to the program's
# one copy as they are when the program exports everything), and the
# names external-call libraries may call (shell/exports.list).  The linker
# exports only those of them the program defines; the names the shared
# libraries linked with it need are exported by the linker itself.  A
# versioned reference ("name@VERSION") is to a shared library of the
# system, the C++ runtime's among them: the program has its own copy of
# that runtime, which must not stand in for the module's.
#   cmake -DNM=nm -DOUT=file -DLIST=exports.list -DMODULES="a.so;b.so" -P exports.cmake
set(names)
foreach(module ${MODULES})
  execute_process(COMMAND ${NM} -D --format=posix ${module} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot list the symbols of ${module}")
  endif()
  string(REPLACE "\n" ";" lines "${out}")
  foreach(line ${lines})
    # "name type [value size]"; a versioned reference is "name@VERSION".
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_.$]*) ")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()
file(STRINGS ${LIST} fixed REGEX "^[ \t]*[A-Za-z_]")
foreach(line ${fixed})
  string(REGEX REPLACE "^[ \t]*([A-Za-z_][A-Za-z0-9_]*).*" "\\1" name "${line}")
  list(APPEND names ${name})
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
set(text "{\n")
foreach(name ${names})
  string(APPEND text "  ${name};\n")
endforeach()
string(APPEND text "};\n")
# Written only when it changes, so that the program is relinked only then.
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE ${OUT} "${text}")
