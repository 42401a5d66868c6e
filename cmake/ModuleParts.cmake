# The module's parts, one object library per layer, bottom first: the platform layer
# (platform/), the error model (contract/src/), the request engine (private/) and the LAN
# operations (lan/). Each links only the layers below it that it uses, so an include that runs
# against the layers does not find its header. On Windows the platform layer is kernel32 and
# its target holds headers only.
set(OSTREL_MODULE_PARTS OstrelPlatform OstrelErrorModel OstrelEngine OstrelOperations)

# ostrel_link_module_parts(TARGET [TOP]): links TOP (by default the operations, so all of the
# module's parts) and every part below it into TARGET whole: every object file, also one that
# nothing names at link time (its static objects are still built when the module loads), so
# that what a white-box test runs is exactly what the module holds. A part reached only through
# another brings its headers, not its objects: each is named here once.
function(ostrel_link_module_parts target)
  set(top OstrelOperations)
  if(ARGC GREATER 1)
    set(top ${ARGV1})
  endif()
  list(FIND OSTREL_MODULE_PARTS ${top} top_index)
  if(top_index EQUAL -1)
    message(FATAL_ERROR "ostrel_link_module_parts: ${top} is not one of ${OSTREL_MODULE_PARTS}")
  endif()
  list(SUBLIST OSTREL_MODULE_PARTS 0 ${top_index} parts)
  target_link_libraries(${target} PRIVATE ${parts} ${top})
endfunction()
