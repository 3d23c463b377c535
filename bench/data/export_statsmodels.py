#!/usr/bin/python3
"""Writes the benchmark series of this folder from the datasets that the
Debian package python3-statsmodels ships (run once; the CSV files are kept
in the tree, so the benchmark needs neither Python nor the package)."""
import csv
import os

import statsmodels.datasets as datasets

here = os.path.dirname(os.path.abspath(__file__))


def write(name, header, rows):
    with open(os.path.join(here, name + ".csv"), "w", newline="") as f:
        out = csv.writer(f, lineterminator="\n")
        out.writerow(header)
        for row in rows:
            out.writerow(["" if v != v else ("%.10g" % v) for v in row])


data = datasets.sunspots.load_pandas().data
write("sunspots", ["year", "sunactivity"], data[["YEAR", "SUNACTIVITY"]].values)

data = datasets.nile.load_pandas().data
write("nile", ["year", "volume"], data[["year", "volume"]].values)

data = datasets.elnino.load_pandas().data
months = data.columns[1:]
write("elnino", ["year", "month", "temperature"],
      [(row["YEAR"], m + 1, row[months[m]]) for _, row in data.iterrows() for m in range(12)])

# Weekly flasks with gaps: monthly means of the weeks measured.
data = datasets.co2.load_pandas().data
monthly = data["co2"].resample("MS").mean()
write("co2", ["year", "month", "co2"], [(d.year, d.month, v) for d, v in monthly.items()])

# Not listed in statsmodels.datasets' own namespace in 0.13.5; its module is.
from statsmodels.datasets import elec_equip

data = elec_equip.load().data
write("elec_equip", ["year", "month", "index"],
      [(d.year, d.month, v) for d, v in data.iloc[:, 0].items()])

# Quarterly; 1959Q1 left out, its inflation is a placeholder zero. Growth
# in percent from the quarter before.
data = datasets.macrodata.load_pandas().data
rows = []
for i in range(1, len(data)):
    now, before = data.iloc[i], data.iloc[i - 1]
    growth = [100 * (now[c] / before[c] - 1) for c in ("realgdp", "realcons", "realinv")]
    rows.append([now["year"], now["quarter"], now["unemp"], now["infl"], now["tbilrate"]] + growth)
write("macro_quarterly", ["year", "quarter", "unemp", "infl", "tbilrate", "gdp_growth", "cons_growth", "inv_growth"],
      rows)
