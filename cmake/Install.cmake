# cmake --install: the libraries, the client, headers, a package config for
# find_package(OstrelLAN) and pkg-config files. Each file belongs to one component, the unit
# the packages are cut from (cmake/Packaging.cmake):
#   libs    the module and the core library, as a host loads or links them at run time
#   dev     headers, the CMake package, pkg-config files, import libraries and .so links
#   client  ostrel, its manual page and (Linux) its bash completion
# The installation's folders are chosen in cmake/InstallDirs.cmake, before any subproject.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The shared libraries' ABI is the major version: libTessik.so.1 -> libTessik.so.1.0.0.
set_target_properties(Tessik OstrelLAN PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/corelib/include/Kelm DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/contract/include/OstrelLAN DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT dev)

if(NOT WIN32)
  # Installed, the module finds the core library beside itself whatever the prefix, even
  # when a host loads it by its path from an unusual folder.
  # Linked with it already in the build tree: a search path rewritten at installation is
  # padded with empty entries in the build tree, and an empty entry is the current folder,
  # where anyone may have put a libc.so.6 or libstdc++.so.6.
  set_target_properties(OstrelLAN PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
endif()
install(TARGETS Tessik OstrelContract OstrelLAN EXPORT OstrelLANTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libs
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libs NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
if(WIN32 AND OSTREL_RUNTIME_DLLS)
  install(FILES ${OSTREL_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libs)
  # The toolchain's DLLs carry their debug information (most of libstdc++-6.dll's 20 MB); a
  # stripped installation (install/strip, cpack) leaves it out, as for the project's own binaries.
  if(CMAKE_STRIP)
    foreach(dll IN LISTS OSTREL_RUNTIME_DLLS)
      get_filename_component(dll_name ${dll} NAME)
      install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${dll_name}\" COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT libs)
    endforeach()
  endif()
endif()

set(OSTREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/OstrelLAN)
install(EXPORT OstrelLANTargets NAMESPACE OstrelLAN:: DESTINATION ${OSTREL_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OstrelLANConfig.cmake.in
  ${CMAKE_BINARY_DIR}/OstrelLANConfig.cmake INSTALL_DESTINATION ${OSTREL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/OstrelLANConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/OstrelLANConfig.cmake ${CMAKE_BINARY_DIR}/OstrelLANConfigVersion.cmake
  DESTINATION ${OSTREL_CMAKE_DIR} COMPONENT dev)

# pkg-config files for hosts built without CMake: Tessik (the core library and the contract's
# headers, all a host that loads the module at run time needs) and OstrelLAN (linking the
# module itself). They name their folders relative to their own, so that an installation
# may be moved (the Windows zip is unpacked anywhere).
set(OSTREL_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH OSTREL_PKGCONFIG_TO_PREFIX /prefix/${OSTREL_PKGCONFIG_DIR} /prefix)
if(WIN32)
  # Exceptions thrown in the module reach the host only through one shared GCC runtime.
  set(OSTREL_PKGCONFIG_LINK_FLAGS "-shared-libgcc")
else()
  set(OSTREL_PKGCONFIG_LINK_FLAGS "")
endif()
foreach(pc Tessik OstrelLAN)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/${pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${pc}.pc DESTINATION ${OSTREL_PKGCONFIG_DIR} COMPONENT dev)
endforeach()

# The client: beside the module on Windows (bin/); on Linux in bin/, finding the core library
# and the module in the library folder relative to itself.
if(TARGET ostrel)
  if(NOT WIN32)
    file(RELATIVE_PATH OSTREL_BIN_TO_LIB /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
    # Its own folder too, for the build tree, where the libraries lie beside it; one search
    # path for both, unpadded, as for the module.
    set_target_properties(ostrel PROPERTIES INSTALL_RPATH "$ORIGIN/${OSTREL_BIN_TO_LIB}:$ORIGIN"
                                            BUILD_WITH_INSTALL_RPATH ON)
    target_compile_definitions(OstrelClient PRIVATE OSTREL_INSTALLED_MODULE_FOLDER="${OSTREL_BIN_TO_LIB}")
  endif()
  install(TARGETS ostrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)

  set(OSTREL_MAN_PAGE ${PROJECT_SOURCE_DIR}/host/ostrel.1)
  find_program(OSTREL_GZIP gzip)
  if(NOT WIN32 AND OSTREL_GZIP)
    # Compressed, without a time stamp, as Debian ships manual pages.
    set(man_copy ${CMAKE_BINARY_DIR}/man/ostrel.1)
    add_custom_command(OUTPUT ${man_copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${OSTREL_MAN_PAGE} ${man_copy}
      COMMAND ${OSTREL_GZIP} -9nf ${man_copy}
      DEPENDS ${OSTREL_MAN_PAGE} VERBATIM)
    add_custom_target(ostrel_man_page ALL DEPENDS ${man_copy}.gz)
    install(FILES ${man_copy}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT client)
  else()
    install(FILES ${OSTREL_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT client)
  endif()
  if(NOT WIN32)
    # Where bash-completion looks for a command's completion, by its name, when it is first
    # completed.
    install(FILES ${PROJECT_SOURCE_DIR}/host/ostrel.bash-completion
      DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ostrel COMPONENT client)
  endif()
endif()
