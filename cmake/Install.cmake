# cmake --install: headers, libraries and a package config for find_package(OstrelLAN).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/corelib/include/Kelm DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/contract/include/OstrelLAN DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(TARGETS Tessik OstrelContract OstrelLAN EXPORT OstrelLANTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(WIN32 AND OSTREL_RUNTIME_DLLS)
  install(FILES ${OSTREL_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(OSTREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/OstrelLAN)
install(EXPORT OstrelLANTargets NAMESPACE OstrelLAN:: DESTINATION ${OSTREL_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OstrelLANConfig.cmake.in
  ${CMAKE_BINARY_DIR}/OstrelLANConfig.cmake INSTALL_DESTINATION ${OSTREL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/OstrelLANConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/OstrelLANConfig.cmake ${CMAKE_BINARY_DIR}/OstrelLANConfigVersion.cmake
  DESTINATION ${OSTREL_CMAKE_DIR})
