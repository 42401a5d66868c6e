# The module's parts: the platform layer (platform/), the error model (contract/src/), the
# request engine (private/) and the LAN channel (lan/), one static library that each of
# those folders adds its own sources to. The module and the white-box tests link it whole:
# every object file, also one that nothing names at link time (its static objects are still
# built when the module loads), so that what a test runs is exactly what the module holds.
add_library(OstrelLANParts STATIC)
target_link_libraries(OstrelLANParts PUBLIC OstrelInternal Tessik)
if(NOT WIN32)
  find_package(Threads REQUIRED)
  target_link_libraries(OstrelLANParts PUBLIC Threads::Threads)
endif()
ostrel_warnings(OstrelLANParts)

# ostrel_link_module_parts(TARGET): links the module's parts whole into TARGET.
function(ostrel_link_module_parts target)
  target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:$<LINK_LIBRARY:WHOLE_ARCHIVE,OstrelLANParts>>)
endfunction()
