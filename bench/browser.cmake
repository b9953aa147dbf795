tallisyn_bench(browser LIBS tallisyn_designer)
