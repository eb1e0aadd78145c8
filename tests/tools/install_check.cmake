# Installs the build into a fresh prefix and checks that the bulletin and
# the sysop's tools are in PREFIX/bin and run from there, that each has its
# gzipped manual page, and that the documentation is there; then installs
# each component alone (Runtime, the programs; Development, the kit) and
# checks that neither brings the other's files.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DPROGRAMS="a;b" -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(program ${PROGRAMS})
  if(NOT EXISTS "${PREFIX}/bin/${program}")
    message(FATAL_ERROR "${program} is not in ${PREFIX}/bin")
  endif()
  if(NOT EXISTS "${PREFIX}/share/man/man1/${program}.1.gz")
    message(FATAL_ERROR "${program} has no manual page in ${PREFIX}/share/man/man1")
  endif()
endforeach()
foreach(file README.md copyright changelog.gz docs/bulletin-caller.png docs/bulletin-sysop.png
             examples/LAST.CTL examples/lastcallers-door examples/lastcallers-magicka
             examples/lastcallers-talisman)
  if(NOT EXISTS "${PREFIX}/share/doc/lastcallers/${file}")
    message(FATAL_ERROR "${file} is not in ${PREFIX}/share/doc/lastcallers")
  endif()
endforeach()
# The sample-BBS writer works from its installed place.
execute_process(COMMAND "${PREFIX}/bin/lastcallers-sample-bbs" "${PREFIX}/sample" 38400
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0 OR NOT EXISTS "${PREFIX}/sample/EXITINFO.BBS")
  message(FATAL_ERROR "the installed lastcallers-sample-bbs did not write a BBS")
endif()
# The programs' component (the lastcallers package) holds none of the kit,
# and the kit's (lastcallers-dev) none of the programs.
foreach(component Runtime Development)
  file(REMOVE_RECURSE "${PREFIX}")
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                          --component ${component}
                  RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install --component ${component} failed: ${result}")
  endif()
  file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
  if(component STREQUAL "Runtime")
    set(foreign "^(include|lib[^/]*)/|^share/doc/lastcallers-dev/")
  else()
    set(foreign "^(bin|share/man)/|^share/doc/lastcallers/")
  endif()
  list(FILTER installed INCLUDE REGEX "${foreign}")
  if(installed)
    message(FATAL_ERROR "the component ${component} installs ${installed}")
  endif()
endforeach()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
foreach(file include/kiva/kiva.h share/doc/lastcallers-dev/copyright share/doc/lastcallers-dev/api.md
             share/doc/lastcallers-dev/examples/CMakeLists.txt
             share/doc/lastcallers-dev/examples/hello_door.cpp)
  list(FIND installed "${file}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the component Development does not install ${file}")
  endif()
endforeach()
# The library without its debug information, though the build has it: a
# door linked with it is not made ten times its size.
file(GLOB library "${PREFIX}/lib*/libkiva.a" "${PREFIX}/lib*/*/libkiva.a")
execute_process(COMMAND readelf -S ${library} OUTPUT_VARIABLE sections RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR sections MATCHES "\\.debug_info")
  message(FATAL_ERROR "the installed ${library} holds debug information (or readelf failed)")
endif()
# A door's compile gets only the kit's include directory from kiva.pc.
file(GLOB pc "${PREFIX}/lib*/pkgconfig/kiva.pc" "${PREFIX}/lib*/*/pkgconfig/kiva.pc")
execute_process(COMMAND pkg-config --cflags ${pc} OUTPUT_VARIABLE cflags
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT cflags MATCHES "^-I[^ ]+$")
  message(FATAL_ERROR "pkg-config --cflags kiva gives '${cflags}', not the include directory alone")
endif()
file(REMOVE_RECURSE "${PREFIX}")
