tallisyn_bench(textshapes LIBS tallisyn_shapes)
