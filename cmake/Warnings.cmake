# The warnings every target of the project is built with. C sources (the stand-in sockets modules)
# get the subset that means something in C. Headers of imported targets (Qt, GoogleTest, Google
# Benchmark) are system includes, so their code does not trip these.
add_library(quorvel_warnings INTERFACE)
target_compile_options(quorvel_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wformat=2
  $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual>
  $<$<BOOL:${QUORVEL_WERROR}>:-Werror>)

# Links the warnings into every target built from the project's sources, in this folder and below.
# Called once, at the end of the top-level list, so no target can be left out.
function(quorvel_link_warnings_everywhere dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_link_libraries(${target} PRIVATE quorvel_warnings)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    quorvel_link_warnings_everywhere(${subdir})
  endforeach()
endfunction()
