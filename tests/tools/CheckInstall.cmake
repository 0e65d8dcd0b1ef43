# modhost installed into a fresh prefix finds the installed modules by name,
# from any folder, with no module in the user's home; its man page and
# completion are installed where man and bash look.
#   cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -DMODULES_DIR=<relative>
#         -DBIN_DIR=<relative> -DMAN_DIR=<relative> -DDATA_DIR=<relative>
#         "-DPLUGINS=<Tavrel.so;Sarnic.so>" -P CheckInstall.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/elsewhere ${WORK_DIR}/home)
set(prefix ${WORK_DIR}/prefix)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${out}${err}")
endif()

foreach(file ${BIN_DIR}/modhost ${MAN_DIR}/man1/modhost.1
             ${DATA_DIR}/bash-completion/completions/modhost)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: <prefix>/${file}")
  endif()
endforeach()

foreach(plugin IN LISTS PLUGINS)
  get_filename_component(name ${plugin} NAME)
  if(NOT EXISTS ${prefix}/${MODULES_DIR}/${name})
    message(FATAL_ERROR "not installed: <prefix>/${MODULES_DIR}/${name}")
  endif()
endforeach()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=MODHOST_PATH HOME=${WORK_DIR}/home
          ${prefix}/${BIN_DIR}/modhost info Tavrel
  WORKING_DIRECTORY ${WORK_DIR}/elsewhere
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "Name: +Tavrel")
  message(FATAL_ERROR "<prefix>/${BIN_DIR}/modhost info Tavrel: status ${status}\n${out}${err}")
endif()

# man finds the page through the prefix, and renders it without a warning.
find_program(MAN man)
if(MAN)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env MANPATH=${prefix}/${MAN_DIR} MANWIDTH=80
            ${MAN} --warnings modhost
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT out MATCHES "PLUG-INS BY NAME")
    message(FATAL_ERROR "man modhost: status ${status}\n${err}")
  endif()
else()
  message(STATUS "note: man is not installed (scripts/bootstrap installs man-db); "
                 "the installed page was not rendered")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
