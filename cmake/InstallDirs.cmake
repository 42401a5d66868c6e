# The installation's folders, chosen before any subproject (GoogleTest among them) includes
# GNUInstallDirs and so fixes them first. On Linux the libraries go to lib/<multiarch>, as on
# Debian, also under the prefix that cmake --install --prefix names.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CMAKE_INSTALL_LIBDIR)
  set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)
