# The helper programs that other programs carry as resources: the restart helper
# compressed to SZDD as "UPD", the patch tool as it is as "UTIL".
#
# lf_embed_helpers(<target> [RESTARTER] [PATCHER])   (Windows builds only)

# The compressor runs on the build machine, so it is built with the build machine's
# compiler even when the programs are cross-compiled.
find_program(LF_HOST_CXX NAMES c++ g++ REQUIRED)
set(LF_HOST_SZDD ${CMAKE_BINARY_DIR}/host/lf-szdd-file)
add_custom_command(OUTPUT ${LF_HOST_SZDD}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
  COMMAND ${LF_HOST_CXX} -std=c++20 -O2 -I${PROJECT_SOURCE_DIR}/engine/include
          ${PROJECT_SOURCE_DIR}/tools/szdd-file/main.cpp ${PROJECT_SOURCE_DIR}/engine/src/szdd.cpp -o ${LF_HOST_SZDD}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/szdd-file/main.cpp ${PROJECT_SOURCE_DIR}/engine/src/szdd.cpp
          ${PROJECT_SOURCE_DIR}/engine/include/engine/szdd.h
  COMMENT "Building the SZDD compressor for the build machine")

set(LF_RESTARTER_SZDD ${CMAKE_BINARY_DIR}/embed/restarter.ex_)
add_custom_command(OUTPUT ${LF_RESTARTER_SZDD}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/embed
  COMMAND ${LF_HOST_SZDD} $<TARGET_FILE:restarter> ${LF_RESTARTER_SZDD}
  DEPENDS restarter ${LF_HOST_SZDD}
  COMMENT "Compressing restarter.exe to restarter.ex_")
add_custom_target(lf_restarter_szdd DEPENDS ${LF_RESTARTER_SZDD})

function(lf_embed_helpers target)
  cmake_parse_arguments(E "RESTARTER;PATCHER" "" "" ${ARGN})
  set(rc ${CMAKE_BINARY_DIR}/embed/${target}_helpers.rc)
  set(content "")
  set(files "")
  if(E_RESTARTER)
    string(APPEND content "UPD RCDATA \"${LF_RESTARTER_SZDD}\"\n")
    list(APPEND files ${LF_RESTARTER_SZDD})
    add_dependencies(${target} lf_restarter_szdd)
  endif()
  if(E_PATCHER)
    set(patcher ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/patcher.exe)
    string(APPEND content "UTIL RCDATA \"${patcher}\"\n")
    list(APPEND files ${patcher})
    add_dependencies(${target} patcher)
  endif()
  file(WRITE ${rc} "${content}")
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS "${files}")
endfunction()
