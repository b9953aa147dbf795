tallisyn_bench(designer LIBS tallisyn_designer)
