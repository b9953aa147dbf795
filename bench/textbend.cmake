tallisyn_bench(textbend LIBS tallisyn_shapes)
