#!/usr/bin/env python3
"""Writes the versioned update scripts db/update/sql/FIX*.sql.

Run from anywhere:  python3 db/update/tools/make_fix_scripts.py
With --check it writes nothing and fails when a carried script differs from
what db/sql gives now (the test suite runs it so that the two never drift).

Sources (all under db/sql/):
  schema.sql        - cut at its "-- version NN" markers; FIX<NN> is group NN,
                      or only the version statement when the group is empty.
  functions.sql     - the stored functions, with their tables created only
                      when missing, go into FIX188.
  procedures/*.sql  - every stored procedure in its final form, in file-name
                      order (the order of a new build), go into FIX188.
  seed.sql          - the catalogue rows (matched on their keys) go into FIX188.

The intermediate history of the stored procedures is not reproduced: the
update drops every procedure before the first script, and FIX188 creates
them all in their final form once every column they use exists.

A few groups are adapted so that they also run on tables that already hold
rows (a fresh build runs them on empty tables): see ADAPTATIONS.
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
SQL = os.path.join(ROOT, "db", "sql")
OUT = os.path.join(ROOT, "db", "update", "sql")
SCRIPT_TABLE = os.path.join(ROOT, "db", "update", "ScriptTable.cpp")

HEADER = "SET SQL DIALECT 3;\nSET NAMES WIN1251;\n"


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def script_names():
    names = re.findall(r'\{\s*(\d+)\s*,\s*"(FIX[0-9A-Z]*)"\s*\}', read(SCRIPT_TABLE))
    if len(names) != 150:
        sys.exit("expected 150 script-table entries, found %d" % len(names))
    return [(int(v), n) for v, n in names]


def version_groups():
    text = read(os.path.join(SQL, "schema.sql"))
    parts = re.split(r"^-- version (\d+)[^\n]*\n", text, flags=re.M)
    groups = {}
    for i in range(1, len(parts), 2):
        groups[int(parts[i])] = parts[i + 1].strip() + "\n"
    return groups


def guard(condition, ddl):
    """A statement run only when `condition` holds, inside an EXECUTE BLOCK;
    committed at once, as isql does with plain DDL, so that later statements
    of the script see the object."""
    ddl = ddl.strip().rstrip(";").replace("'", "''")
    return ("SET TERM ^ ;\nEXECUTE BLOCK AS\nBEGIN\n  IF (%s) THEN\n    EXECUTE STATEMENT '%s';\nEND^\n"
            "SET TERM ; ^\ncommit;\n" % (condition, ddl))


def missing_relation(name):
    return "NOT EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '%s')" % name


def replace_once(text, old, new, where):
    if text.count(old) != 1:
        sys.exit("%s: the statement to adapt is not found once:\n%s" % (where, old))
    return text.replace(old, new)


def drop_default(relation, field):
    """The temporary default of a key column goes once every row has its key."""
    return guard("EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '%s' "
                 "AND RDB$FIELD_NAME = '%s' AND RDB$DEFAULT_SOURCE IS NOT NULL)" % (relation, field),
                 "ALTER TABLE %s ALTER COLUMN %s DROP DEFAULT" % (relation, field))


# Statements of schema.sql that assume empty tables, with their replacements
# for databases that already hold rows. Each old text must be found exactly
# once, so that a change of schema.sql is noticed here.
ADAPTATIONS = {
    137: [
        # Maps get their key: existing maps are numbered from 1; registers of
        # an old database belonged to its only map (one is created when the
        # registers exist without it). NOT NULL columns are added with a
        # default that is dropped again once every row has its value.
        ("ALTER TABLE MODBUS_INFO ADD ID INTEGER NOT NULL;\ncommit;\n",
         "ALTER TABLE MODBUS_INFO ADD ID INTEGER DEFAULT 0 NOT NULL;\ncommit;\n"
         "SET TERM ^ ;\nEXECUTE BLOCK AS\nDECLARE VARIABLE N INTEGER;\nDECLARE VARIABLE K CHAR(8) CHARACTER SET OCTETS;\n"
         "BEGIN\n  SELECT COALESCE(MAX(ID), 0) FROM MODBUS_INFO INTO :N;\n"
         "  FOR SELECT RDB$DB_KEY FROM MODBUS_INFO WHERE ID = 0 INTO :K DO\n  BEGIN\n    N = N + 1;\n"
         "    UPDATE MODBUS_INFO SET ID = :N WHERE RDB$DB_KEY = :K;\n  END\n"
         "  IF (N = 0 AND EXISTS (SELECT 1 FROM MODBUS_SETT)) THEN\n"
         "    INSERT INTO MODBUS_INFO (ID, DEVNAME, BASE_REGISTER, RMTONE, ALLOW_HOLE) VALUES (1, '', 1, 0, 0);\n"
         "END^\nSET TERM ; ^\ncommit;\n" + drop_default("MODBUS_INFO", "ID")),
        ("ALTER TABLE MODBUS_SETT ADD INFO_ID INTEGER NOT NULL;\ncommit;\n",
         "ALTER TABLE MODBUS_SETT ADD INFO_ID INTEGER DEFAULT 0 NOT NULL;\ncommit;\n"
         "UPDATE MODBUS_SETT SET INFO_ID = (SELECT MIN(ID) FROM MODBUS_INFO) WHERE INFO_ID = 0;\ncommit;\n"
         + drop_default("MODBUS_SETT", "INFO_ID")),
    ],
    138: [
        # Queued commands get their key from the new generator.
        ("ALTER TABLE COMMANDS ADD ID INTEGER NOT NULL;\ncommit;\n",
         "ALTER TABLE COMMANDS ADD ID INTEGER DEFAULT 0 NOT NULL;\ncommit;\n"
         "CREATE GENERATOR GEN_COMMANDS_ID;\ncommit;\n"
         "UPDATE COMMANDS SET ID = GEN_ID(GEN_COMMANDS_ID, 1) WHERE ID = 0;\ncommit;\n"
         + drop_default("COMMANDS", "ID")),
        ("CREATE GENERATOR GEN_COMMANDS_ID;\nSET TERM", "SET TERM"),
    ],
    187: [
        # One polling setting per concentrator: surplus copies go before the key.
        ("ALTER TABLE CONC_IP_NASTR ADD CONSTRAINT PK_CONC_IP_NASTR",
         "DELETE FROM CONC_IP_NASTR N WHERE EXISTS (SELECT 1 FROM CONC_IP_NASTR M\n"
         " WHERE M.CONC_ID = N.CONC_ID AND M.RDB$DB_KEY < N.RDB$DB_KEY);\ncommit;\n"
         "ALTER TABLE CONC_IP_NASTR ADD CONSTRAINT PK_CONC_IP_NASTR"),
    ],
}

# The plain line widens the value columns; the "I" line keeps them.
WIDENING = ("ALTER TABLE LASTRHV ALTER COLUMN R_VALUE TYPE NUMERIC(18,5);\n"
            "ALTER TABLE RASHOD2004 ALTER COLUMN RASHOD_VALUE TYPE NUMERIC(18,5);\n")


# On the "I" line every value written to LASTRHV carries the time it was
# written, whichever procedure (or the polling service itself) writes it.
ATIME_TRIGGER = """SET TERM ^ ;
CREATE OR ALTER TRIGGER LASTRHV_ATIME FOR LASTRHV ACTIVE BEFORE INSERT OR UPDATE POSITION 0 AS
BEGIN
  NEW.ATIME = 'NOW';
END^
SET TERM ; ^
commit;
"""


def strip_header(text):
    return re.sub(r"^SET (SQL DIALECT 3|NAMES WIN1251);\n", "", text, flags=re.M)


def guarded_functions():
    """functions.sql with its tables created only when missing and the
    default tariff settings inserted only when their section is missing."""
    text = strip_header(read(os.path.join(SQL, "functions.sql")))

    def table(m):
        return guard(missing_relation(m.group(2)), m.group(0))

    text = re.sub(r"^CREATE (GLOBAL TEMPORARY )?TABLE (\w+) \(.*?^\)[^;]*;", table, text,
                  flags=re.M | re.S)
    text = re.sub(r"^INSERT INTO TARIFF_SETT \(SECTION, FLATSTART\) VALUES \('(\w+)', (\d+)\);",
                  lambda m: "INSERT INTO TARIFF_SETT (SECTION, FLATSTART) SELECT '%s', %s FROM RDB$DATABASE\n"
                            " WHERE NOT EXISTS (SELECT 1 FROM TARIFF_SETT WHERE SECTION = '%s');"
                            % (m.group(1), m.group(2), m.group(1)),
                  text, flags=re.M)
    return text


def final_objects():
    procedures = sorted(f for f in os.listdir(os.path.join(SQL, "procedures")) if f.endswith(".sql"))
    text = "\n/* Stored functions (their tables only when missing). */\n" + guarded_functions()
    for name in procedures:
        text += "\n/* procedures/%s */\n" % name + strip_header(read(os.path.join(SQL, "procedures", name)))
    text += "\n/* Catalogue rows, matched on their keys. */\n" + strip_header(read(os.path.join(SQL, "seed.sql")))
    return text


def exists(table, name, column, where=""):
    return "EXISTS (SELECT 1 FROM %s WHERE %s = '%s'%s)" % (table, column, name, where)


def field_exists(relation, field):
    return exists("RDB$RELATION_FIELDS", field, "RDB$FIELD_NAME",
                  " AND RDB$RELATION_NAME = '%s'" % relation)


# Statements that create or drop an object, each run only when the object is
# missing (or present, for a drop): a script cut short half-way can run again.
GUARDS = [
    (r"ALTER TABLE (\w+) ADD CONSTRAINT (\w+)\b",
     lambda m: "NOT " + exists("RDB$RELATION_CONSTRAINTS", m.group(2), "RDB$CONSTRAINT_NAME")),
    (r"ALTER TABLE (\w+) ADD (\w+) ", lambda m: "NOT " + field_exists(m.group(1), m.group(2))),
    (r"ALTER TABLE (\w+) DROP (\w+);", lambda m: field_exists(m.group(1), m.group(2))),
    (r"CREATE (GLOBAL TEMPORARY )?TABLE (\w+) ", lambda m: missing_relation(m.group(2))),
    (r"DROP TABLE (\w+);", lambda m: exists("RDB$RELATIONS", m.group(1), "RDB$RELATION_NAME")),
    (r"CREATE GENERATOR (\w+);", lambda m: "NOT " + exists("RDB$GENERATORS", m.group(1), "RDB$GENERATOR_NAME")),
    (r"DROP GENERATOR (\w+);", lambda m: exists("RDB$GENERATORS", m.group(1), "RDB$GENERATOR_NAME")),
    (r"CREATE (DESCENDING )?INDEX (\w+) ", lambda m: "NOT " + exists("RDB$INDICES", m.group(2), "RDB$INDEX_NAME")),
]


def defensive(text):
    """Guards the object-creating statements of a version group; triggers are
    created or altered. PSQL blocks between SET TERM lines stay as they are
    apart from that."""
    out, statement, in_psql = [], [], False
    for line in text.splitlines(keepends=True):
        if line.startswith("SET TERM ^ ;"):
            in_psql = True
        if in_psql:
            out.append(line.replace("CREATE TRIGGER ", "CREATE OR ALTER TRIGGER "))
            if line.startswith("SET TERM ; ^"):
                in_psql = False
            continue
        # Between statements: blank lines, comments and their continuation
        # lines (indented by three; statements continue indented by two or four).
        if not statement and (not line.strip() or line.startswith("/*")
                              or line.startswith("   ") and not line.startswith("    ")):
            out.append(line)
            continue
        statement.append(line)
        if line.rstrip().endswith(";"):
            stmt = "".join(statement)
            statement = []
            for pattern, condition in GUARDS:
                m = re.match(pattern, stmt)
                if m:
                    stmt = guard(condition(m), stmt)
                    break
            out.append(stmt)
    if statement:
        sys.exit("unterminated statement: " + "".join(statement))
    return "".join(out)


def body(version, groups):
    text = groups.get(version, "")
    for old, new in ADAPTATIONS.get(version, []):
        text = replace_once(text, old, new, "version %d" % version)
    text = defensive(text)
    # The version statement is written once, at the end.
    text = re.sub(r"^SET GENERATOR DBVERSION TO \d+;\n(commit;\n)?", "", text, flags=re.M | re.I)
    return text


def write(name, version, text, note="", check=None):
    out = HEADER + note + "\n" + text.rstrip("\n") + "\n\n" if text.strip() else HEADER + note + "\n"
    out += "set generator DBVERSION to %d;\ncommit;\n" % version
    path = os.path.join(OUT, name + ".sql")
    if check is not None:
        try:
            with open(path, encoding="utf-8", newline="") as f:
                same = f.read() == out
        except OSError:
            same = False
        if not same:
            check.append(name)
        return
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(out)


def main():
    check = [] if "--check" in sys.argv[1:] else None
    groups = version_groups()
    entries = script_names()
    versions = {v for v, _ in entries}
    unknown = sorted(set(groups) - versions)
    if unknown:
        sys.exit("schema.sql has groups without a script: %s" % unknown)
    for version, name in entries:
        text = body(version, groups)
        note = ""
        if name == "FIXDBI":
            text = replace_once(text, WIDENING, "", name)
            note = ("/* \"I\" line: LASTRHV keeps ATIME, and the value columns keep their\n"
                    "   width. */\n")
        elif name in ("FIX44I", "FIX67I"):
            note = ("/* \"I\" line: the same changes as %s; the procedures themselves are the\n"
                    "   same on both lines and are created in their final form by FIX188. */\n" % name[:-1])
        if name == "FIX67I":
            text += ATIME_TRIGGER
        if name == "FIX188":
            text += final_objects()
        write(name, version, text, note, check)
    if check is not None:
        if check:
            sys.exit("stale update scripts (run python3 db/update/tools/make_fix_scripts.py): %s"
                     % ", ".join(check))
        print("%d update scripts match db/sql" % len(entries))
        return
    print("wrote %d scripts to %s" % (len(entries), OUT))


if __name__ == "__main__":
    main()
