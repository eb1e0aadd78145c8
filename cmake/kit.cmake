# The door kit for door authors: the public API (include/kiva/), the
# library (the door target, built as libkiva.a), and what cmake --install
# puts under the prefix: the library, the public headers, a pkg-config file
# (kiva.pc) and a CMake package (find_package(Kiva), target Kiva::kiva).
# The headers of door/ are the kit's own and are not installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

configure_file(${CMAKE_SOURCE_DIR}/cmake/version.h.in
               ${CMAKE_BINARY_DIR}/include/kiva/version.h @ONLY)
set(KIVA_PUBLIC_INCLUDES ${CMAKE_SOURCE_DIR}/include ${CMAKE_BINARY_DIR}/include)
file(GLOB KIVA_PUBLIC_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/include/kiva/*.h)
list(APPEND KIVA_PUBLIC_HEADERS ${CMAKE_BINARY_DIR}/include/kiva/version.h)

# The library: door/api/ implements the public headers over the rest of door/.
target_include_directories(door PUBLIC "$<BUILD_INTERFACE:${KIVA_PUBLIC_INCLUDES}>"
                                       $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(door INTERFACE cxx_std_17)
set_target_properties(door PROPERTIES OUTPUT_NAME kiva EXPORT_NAME kiva)

# What a door built in this tree links with: the public headers and the
# library, and none of door/'s headers, as a door author's build sees it.
add_library(kiva_public INTERFACE)
target_include_directories(kiva_public INTERFACE ${KIVA_PUBLIC_INCLUDES})
target_link_libraries(kiva_public INTERFACE $<LINK_ONLY:door>)
add_library(Kiva::kiva ALIAS kiva_public)

# Each public header compiles alone, in C++17, with the warnings as errors.
set(KIVA_HEADER_CHECKS)
foreach(header ${KIVA_PUBLIC_HEADERS})
  get_filename_component(name ${header} NAME_WE)
  set(check ${CMAKE_BINARY_DIR}/header-check/${name}.cpp)
  file(CONFIGURE OUTPUT ${check} CONTENT "#include <kiva/${name}.h>\n")
  list(APPEND KIVA_HEADER_CHECKS ${check})
endforeach()
add_library(kiva_header_check OBJECT ${KIVA_HEADER_CHECKS})
target_include_directories(kiva_header_check PRIVATE ${KIVA_PUBLIC_INCLUDES})
set_target_properties(kiva_header_check PROPERTIES CXX_STANDARD 17)

# The installed package, all of it in the install component Development
# (the lastcallers-dev package; the programs are the component Runtime).
install(TARGETS door EXPORT KivaTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        COMPONENT Development)
# Installed, the library loses its debug information (most of its size, and
# of every door linked with it) and the compiler's .comment notes, as Debian
# strips static libraries, with the archive's time stamps zeroed; its
# symbols stay, as a door links with them. -DKIVA_INSTALL_DEBUG_INFO=ON keeps
# the debug information for a door author who debugs into the kit (a
# stripped install, cmake --install --strip or the packages, strips it all
# the same).
option(KIVA_INSTALL_DEBUG_INFO "Install libkiva.a with its debug information" OFF)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP OR NOT ${KIVA_INSTALL_DEBUG_INFO})
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment
                            --remove-section=.note --enable-deterministic-archives
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/libkiva.a\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
" COMPONENT Development)
install(FILES ${KIVA_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kiva
        COMPONENT Development)
set(KIVA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kiva)
install(EXPORT KivaTargets NAMESPACE Kiva:: DESTINATION ${KIVA_CMAKE_DIR}
        COMPONENT Development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/KivaConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/KivaConfig.cmake
                              INSTALL_DESTINATION ${KIVA_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KivaConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/KivaConfig.cmake ${CMAKE_BINARY_DIR}/KivaConfigVersion.cmake
        DESTINATION ${KIVA_CMAKE_DIR} COMPONENT Development)
# kiva.pc finds its prefix from its own place (${pcfiledir}, pkg-config's
# name for the directory it is in), so one file serves every prefix it is
# installed or unpacked under: cmake --install --prefix, the Debian package,
# the tarball.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  message(FATAL_ERROR "CMAKE_INSTALL_LIBDIR must be under the prefix for kiva.pc, "
                      "not ${CMAKE_INSTALL_LIBDIR}")
endif()
string(REGEX REPLACE "[^/]+" ".." KIVA_PC_UP "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
set(KIVA_PC_PREFIX "\${pcfiledir}/${KIVA_PC_UP}")
set(KIVA_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(KIVA_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
set(KIVA_PC_VERSION ${PROJECT_VERSION})
# The libraries by name alone: the linker finds them where the system keeps
# them, and the file names no directory of the machine it was built on.
list(TRANSFORM NCURSESW_STATIC_LIBRARIES PREPEND "-l" OUTPUT_VARIABLE KIVA_PC_PRIVATE_LIBS)
list(JOIN KIVA_PC_PRIVATE_LIBS " " KIVA_PC_PRIVATE_LIBS)
configure_file(${CMAKE_SOURCE_DIR}/cmake/kiva.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/kiva.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/kiva.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
