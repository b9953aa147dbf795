# Single-precision rules are spelled out operation by operation, and the
# vector kernels must give the plain forms' bits: no multiply and add may be
# fused behind their back (the AVX-512 targets have FMA).
target_compile_options(tallisyn_raster PRIVATE -ffp-contract=off)
