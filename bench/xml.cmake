tallisyn_bench(xml LIBS tallisyn_persist)
# The peer is optional: without expat the reads print no ratio.
find_package(EXPAT)
if(EXPAT_FOUND)
  target_link_libraries(bench_xml PRIVATE EXPAT::EXPAT)
  target_compile_definitions(bench_xml PRIVATE HAVE_EXPAT=1)
endif()
