"""Pieces of the benchmark driver (bench/run_bench.py)."""
