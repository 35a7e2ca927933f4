#!/usr/bin/python3
"""Independent spreadsheet writer and reader for the FaxDial tests.

  sheettool.py xls PATH ROWS    write a binary workbook (xlwt) from ROWS
  sheettool.py xlsx PATH ROWS   write a package workbook (openpyxl) from ROWS
  sheettool.py read PATH        print the workbook as JSON: {"sheets": [...], "rows": [[...]]}
  sheettool.py zip PATH PARTS   write a zip package by hand: PARTS is JSON {name: text}, or
                                {name: {"zeros": N}} for N zero bytes, or {name: {"head": H,
                                "repeat": R, "times": N, "tail": T}} for H + N times R + T

ROWS is JSON: a list of rows, each a list of cells: a text, a number, null (empty), or
{"date": "YYYY-MM-DD"} / {"bool": true}.
"""
import datetime
import json
import sys


def cell_value(cell):
    if isinstance(cell, dict) and "date" in cell:
        return datetime.datetime.strptime(cell["date"], "%Y-%m-%d")
    if isinstance(cell, dict) and "bool" in cell:
        return bool(cell["bool"])
    return cell


def write_xls(path, rows):
    import xlwt
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Contacts")
    date_style = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    for r, row in enumerate(rows):
        for c, cell in enumerate(row):
            value = cell_value(cell)
            if value is None:
                continue
            if isinstance(value, datetime.datetime):
                sheet.write(r, c, value, date_style)
            else:
                sheet.write(r, c, value)
    book.add_sheet("Second").write(0, 0, "not read")
    book.save(path)


def write_xlsx(path, rows):
    import openpyxl
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Contacts"
    for r, row in enumerate(rows):
        for c, cell in enumerate(row):
            value = cell_value(cell)
            if value is None:
                continue
            target = sheet.cell(row=r + 1, column=c + 1, value=value)
            if isinstance(value, datetime.datetime):
                target.number_format = "yyyy-mm-dd"
    book.create_sheet("Second")["A1"] = "not read"
    book.save(path)


def read(path):
    import openpyxl
    with open(path, "rb") as f:  # a file object: the name's extension is not checked
        book = openpyxl.load_workbook(f, read_only=True)
        rows = []
        for row in book.worksheets[0].iter_rows(values_only=True):
            rows.append(["" if v is None else str(v) for v in row])
        print(json.dumps({"sheets": book.sheetnames, "rows": rows}, ensure_ascii=False))


def write_zip(path, parts):
    import zipfile
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, content in parts.items():
            if isinstance(content, dict) and "zeros" in content:
                content = bytes(content["zeros"])
            elif isinstance(content, dict):
                content = content["head"] + content["repeat"] * content["times"] + content["tail"]
            z.writestr(name, content)


def main():
    if sys.argv[1] == "zip":
        write_zip(sys.argv[2], json.loads(sys.argv[3]))
    elif sys.argv[1] == "read":
        read(sys.argv[2])
    elif sys.argv[1] == "xls":
        write_xls(sys.argv[2], json.loads(sys.argv[3]))
    elif sys.argv[1] == "xlsx":
        write_xlsx(sys.argv[2], json.loads(sys.argv[3]))
    else:
        sys.exit("unknown command")


if __name__ == "__main__":
    main()
