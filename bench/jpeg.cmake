tallisyn_bench(jpeg LIBS tallisyn_persist JPEG::JPEG)
