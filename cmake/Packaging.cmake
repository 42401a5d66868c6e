# cpack: Debian packages from the Linux build, one per install component, and one zip of
# everything from the Windows build. The components are cut in cmake/Install.cmake.
set(CPACK_PACKAGE_NAME OstrelLAN)
set(CPACK_PACKAGE_VENDOR "OstrelLAN developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

set(OSTREL_PACKAGE_CONTACT "OstrelLAN developers <ostrellan@localhost>" CACHE STRING
    "Maintainer named in the Debian packages")

set(CPACK_COMPONENTS_ALL libs dev client)
set(CPACK_COMPONENT_LIBS_DISPLAY_NAME "Run-time libraries")
set(CPACK_COMPONENT_LIBS_DESCRIPTION "the channel module libOstrelLAN and the core library libTessik")
set(CPACK_COMPONENT_DEV_DISPLAY_NAME "Development files")
set(CPACK_COMPONENT_DEV_DESCRIPTION "headers, the CMake package OstrelLAN and pkg-config files")
set(CPACK_COMPONENT_DEV_DEPENDS libs)
set(CPACK_COMPONENT_CLIENT_DISPLAY_NAME "Command-line client")
set(CPACK_COMPONENT_CLIENT_DESCRIPTION "ostrel, which works with a site in a folder through the channel module")
set(CPACK_COMPONENT_CLIENT_DEPENDS libs)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  # One zip: the module with everything a host or a user needs beside it.
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OSTREL_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends on the system's libraries as dpkg-shlibdeps reads them from the binaries; the
  # core library, not yet installed while the client is packaged, is found in the build tree.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
  # The -dev package and the client need the run-time package of exactly their version.
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

  # Named by the libraries' SONAME version, so that a later ABI installs beside this one.
  set(CPACK_DEBIAN_LIBS_PACKAGE_NAME libostrellan${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_LIBS_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_LIBS_DESCRIPTION "OstrelLAN channel module (run-time libraries)
The channel module libOstrelLAN, which a host loads to work with a site in a folder of a local
disk or a network share, and the core library libTessik that hosts and the module share.")
  # A shlibs file, so that packages built against these libraries depend on this package.
  # ldconfig runs through dpkg's trigger when the libraries come and go (cpack's own
  # maintainer scripts call it as well; the trigger is what dpkg itself relies on).
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian-triggers.in ${CMAKE_BINARY_DIR}/debian/triggers COPYONLY)
  set(CPACK_DEBIAN_LIBS_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/triggers)

  set(CPACK_DEBIAN_DEV_PACKAGE_NAME libostrellan-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_DESCRIPTION "OstrelLAN channel module (development files)
Headers of the channel contract and of the core library, the CMake package OstrelLAN
(find_package(OstrelLAN)) and the pkg-config files OstrelLAN and Tessik.")
  set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME ostrel)
  set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_CLIENT_DESCRIPTION "command-line client of the OstrelLAN channel module
ostrel lists, copies, moves and removes the files and folders of a site through the channel
module, one command at a time or many in its shell.")
endif()

include(CPack)
