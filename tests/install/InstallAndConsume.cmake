# Installs the build into a scratch prefix, then uses it as a caller would:
# a consumer found with find_package, the same consumer built with the flags
# of the pkg-config file, and (when built) the installed korunwrap and Python
# module run with no LD_LIBRARY_PATH. The scratch folder is removed when every step passed.
file(REMOVE_RECURSE ${SCRATCH})
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed:\n${output}")
  endif()
endfunction()
set(prefix ${SCRATCH}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${SCRATCH}/build -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${SCRATCH}/build)
run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${SCRATCH}/build/consumer)

set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
execute_process(COMMAND pkg-config --cflags --libs KorVisUnwrap RESULT_VARIABLE result OUTPUT_VARIABLE flags
  ERROR_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pkg-config found no KorVisUnwrap in ${prefix}:\n${flags}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${CXX} -std=c++17 ${CONSUMER}/main.cpp ${flags} -Wl,-rpath,${prefix}/${LIBDIR} -o ${SCRATCH}/pkg-consumer)
run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${SCRATCH}/pkg-consumer)

# The Python module, when built, imported from the prefix alone (one
# statement: a semicolon would split the argument).
if(PYTHON)
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH PYTHONPATH=${prefix}/${PYTHONDIR} PYTHONDONTWRITEBYTECODE=1
    ${PYTHON} -c "assert __import__('korvisunwrap').unwrap([[0, 0, 0], [1, 0, 0], [0, 1, 0]], [[0, 1, 2]])['charts'] == 1")
endif()

# A mesh and a CAD model (read by the tool's reader process, installed
# beside it), one atlas each.
if(TOOL)
  foreach(model ${MODELS})
    get_filename_component(stem ${model} NAME_WE)
    run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${prefix}/${BINDIR}/korunwrap ${model}
      -o ${SCRATCH}/out/ --atlas ${SCRATCH}/out/${stem}.png)
    foreach(output ${stem}.obj ${stem}.png)
      if(NOT EXISTS ${SCRATCH}/out/${output})
        message(FATAL_ERROR "the installed korunwrap wrote no ${output} for ${model}")
      endif()
    endforeach()
  endforeach()
endif()
file(REMOVE_RECURSE ${SCRATCH})
