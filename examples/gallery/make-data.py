#!/usr/bin/env python3
"""Writes the gallery's tables from data that Debian ships:

  stocks.csv  from python-matplotlib-data: /usr/share/matplotlib/mpl-data/sample_data/Stocks.csv
              (monthly prices 1990-2022; its first line, a comment naming the source, is left out,
              and so are the rows of dates between the months that hold no price at all: a
              missing value breaks a line, and those rows are no months without a price)
  co2.csv     from python3-statsmodels: statsmodels/datasets/co2/co2.csv (weekly CO2 at Mauna
              Loa 1958-2001, public domain; dates YYYYMMDD written as YYYY-MM-DD, missing values
              kept as empty fields)

Run it with the two packages' files in place (apt-get download and dpkg-deb -x are enough):
  examples/gallery/make-data.py [ROOT]     ROOT: where the packages were unpacked (default /)
"""
import os
import sys

root = sys.argv[1] if len(sys.argv) > 1 else "/"
here = os.path.dirname(os.path.abspath(__file__))

stocks = os.path.join(root, "usr/share/matplotlib/mpl-data/sample_data/Stocks.csv")
with open(stocks, newline="") as f:
    lines = [line for line in f if not line.startswith("#")]
lines = lines[:1] + [line for line in lines[1:] if any(field.strip() for field in line.rstrip("\r\n").split(",")[1:])]
with open(os.path.join(here, "stocks.csv"), "w", newline="") as f:
    f.writelines(lines)

co2 = os.path.join(root, "usr/lib/python3/dist-packages/statsmodels/datasets/co2/co2.csv")
with open(co2, newline="") as f:
    rows = [line.rstrip("\r\n").split(",") for line in f]
with open(os.path.join(here, "co2.csv"), "w", newline="") as f:
    f.write("date,co2\n")
    for date, value in rows[1:]:
        f.write(f"{date[:4]}-{date[4:6]}-{date[6:8]},{value}\n")
