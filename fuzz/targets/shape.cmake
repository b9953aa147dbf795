tallisyn_fuzz_target(shape_blob MODULE engine SOURCE fuzz_shape_blob.cpp)
# The shapes with every effect class of the effects layer registered.
tallisyn_fuzz_target(shapes_xml MODULE shapes SOURCE fuzz_shapes_xml.cpp LIBS tallisyn_effects)
