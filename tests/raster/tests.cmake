# Every raster test program gets the switch that turns the vector kernels
# off for the plain run (see tests/CMakeLists.txt).
add_library(tallisyn_raster_plainkernels OBJECT
            ${PROJECT_SOURCE_DIR}/tests/raster/support/PlainKernels.cpp)
target_link_libraries(tallisyn_raster_plainkernels PRIVATE tallisyn_raster tallisyn_warnings)
foreach(src IN LISTS srcs)
  get_filename_component(stem ${src} NAME_WE)
  list(APPEND TEST_LIBS_${stem} tallisyn_raster_plainkernels)
endforeach()
