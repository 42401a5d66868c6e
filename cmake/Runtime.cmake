# The Windows build uses the shared GCC runtime, so that exceptions thrown inside
# the module are caught by the host: the runtime DLLs are copied beside the binaries.
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(OSTREL_RUNTIME_DLLS)
  foreach(dll libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
      find_file(found_${dll} ${dll} PATHS /usr/${OSTREL_MINGW_TRIPLET}/lib
                /usr/lib/gcc/${OSTREL_MINGW_TRIPLET} PATH_SUFFIXES 12-posix 13-posix 14-posix
                NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
      set(found "${found_${dll}}")
    endif()
    if(NOT EXISTS "${found}")
      message(FATAL_ERROR "Cannot find the runtime DLL ${dll}")
    endif()
    file(COPY "${found}" DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    list(APPEND OSTREL_RUNTIME_DLLS "${found}")
  endforeach()
  # Exceptions cross DLL boundaries only with one shared unwinder and C++ runtime.
  add_link_options(-shared-libgcc)
endif()
