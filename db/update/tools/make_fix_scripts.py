#!/usr/bin/env python3
"""Writes the versioned update scripts db/update/sql/FIX*.sql.

Run from anywhere:  python3 db/update/tools/make_fix_scripts.py
With --check it writes nothing and fails when a carried script differs from
what db/sql gives now (the test suite runs it so that the two never drift).

Sources (all under db/sql/):
  schema.sql        - cut at its "-- version NN" markers; FIX<NN> is group NN,
                      or only the version statement when the group is empty.
  functions.sql     - the stored functions, with their tables created only
                      when missing, go into FIX188 and into FUNCTIONS (the
                      function step of the update at version 162).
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


def guarded_block(condition, statements, ddl=""):
    """Data statements and at most one DDL statement run together in one
    transaction, only while `condition` holds: the DDL is the mark that the
    data step is done, so a second run (a script cut short, a version reset)
    finds the mark and changes nothing."""
    body = "".join("    %s;\n" % st.strip().rstrip(";") for st in statements)
    if ddl:
        body += "    EXECUTE STATEMENT '%s';\n" % ddl.strip().rstrip(";").replace("'", "''")
    return ("SET TERM ^ ;\nEXECUTE BLOCK AS\nBEGIN\n  IF (%s) THEN\n  BEGIN\n%s  END\nEND^\n"
            "SET TERM ; ^\ncommit;\n" % (condition, body))


# The heat points of version 40 come with their generator CTPID; the table of
# the same name without it is the polling service's old one.
OLD_CTP = "NOT EXISTS (SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'CTPID')"

CTP_40 = """CREATE TABLE CTP (
    ID_CTP INTEGER NOT NULL,
    NAME VARCHAR(23),
    DOGOVOR VARCHAR(15),
    CONSTRAINT PK_CTP PRIMARY KEY (ID_CTP)
);"""

DEV_PARAM_147 = """CREATE TABLE DEV_PARAM (
    DEVICE_ID INTEGER NOT NULL,
    PARAM_ID INTEGER NOT NULL,
    MIN_VAL DOUBLE PRECISION,
    MAX_VAL DOUBLE PRECISION,
    CONSTRAINT PK_DEV_PARAM PRIMARY KEY (DEVICE_ID, PARAM_ID)
);"""

PARAMETR_MOVE = [
    "DELETE FROM PARAMETR WHERE ID_PARAMETR BETWEEN 101 AND 499",
    "UPDATE PARAMETR SET ID_PARAMETR = ID_PARAMETR + 400\n"
    "     WHERE ID_PARAMETR BETWEEN 70 AND 79 OR ID_PARAMETR = 84 OR ID_PARAMETR BETWEEN 90 AND 99",
]

MAPS_BY_CONCENTRATOR = ("EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'MODBUS_INFO' "
                        "AND RDB$FIELD_NAME = 'CONC_ID')")

# Statements of schema.sql that assume empty tables, or that would change
# data again when a script runs a second time, with their replacements for
# databases that already hold rows. Each old text must be found exactly once,
# so that a change of schema.sql is noticed here.
ADAPTATIONS = {
    31: [
        # Only the polling service's old heat points go, never those of
        # version 40 with their houses' links (a version reset runs this again).
        ("DROP TABLE CTP;\n",
         guard("EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'CTP') AND " + OLD_CTP,
               "DROP TABLE CTP")),
        ("ALTER TABLE HOUSE DROP CTP_ID;\n",
         guard("EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'CTP_ID' "
               "AND RDB$RELATION_NAME = 'HOUSE') AND " + OLD_CTP, "ALTER TABLE HOUSE DROP CTP_ID")),
    ],
    48: [
        # Reference readings get their key. Rows that lost their time and
        # value with the old columns (version 31) cannot be told apart and
        # go; readings entered since keep their values and are numbered.
        # Readings of channels that no longer exist go before the foreign key.
        ("DELETE FROM COUNTER_ETALON;\ncommit;\nALTER TABLE COUNTER_ETALON ADD CE_ID INTEGER NOT NULL;\ncommit;\n",
         guarded_block("NOT EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'CE_ID' "
                       "AND RDB$RELATION_NAME = 'COUNTER_ETALON')",
                       ["DELETE FROM COUNTER_ETALON WHERE REC_DATE IS NULL AND R_VALUE IS NULL"])
         + "ALTER TABLE COUNTER_ETALON ADD CE_ID INTEGER DEFAULT 0 NOT NULL;\ncommit;\n"
         "CREATE GENERATOR GEN_COUNTER_ETALON_ID;\ncommit;\n"
         "UPDATE COUNTER_ETALON SET CE_ID = GEN_ID(GEN_COUNTER_ETALON_ID, 1) WHERE CE_ID = 0;\ncommit;\n"
         + drop_default("COUNTER_ETALON", "CE_ID")),
        ("ALTER TABLE COUNTER_ETALON ADD CONSTRAINT FK_COUNTER_ETALON",
         "DELETE FROM COUNTER_ETALON E WHERE NOT EXISTS (SELECT 1 FROM CHANNEL C WHERE C.ID_CHANNEL = E.CHANNEL_ID);\n"
         "commit;\nALTER TABLE COUNTER_ETALON ADD CONSTRAINT FK_COUNTER_ETALON"),
        ("CREATE GENERATOR GEN_COUNTER_ETALON_ID;\nSET TERM", "SET TERM"),
    ],
    107: [
        # Interface numbers count from 1: raised once, in the transaction
        # that adds the foreign key, which marks the step as done.
        ("UPDATE CONC_IP_NASTR SET RS_INTERFACE_NUM = COALESCE(RS_INTERFACE_NUM, 0) + 1;\n"
         "DELETE FROM CONC_IP_NASTR N WHERE NOT EXISTS (SELECT 1 FROM CONC C WHERE C.ID_CONC = N.CONC_ID);\n"
         "commit;\n"
         "ALTER TABLE CONC_IP_NASTR ADD CONSTRAINT FK_CONC_IP_NASTR FOREIGN KEY (CONC_ID)\n"
         "    REFERENCES CONC (ID_CONC) ON DELETE CASCADE ON UPDATE CASCADE;\ncommit;\n",
         "DELETE FROM CONC_IP_NASTR N WHERE NOT EXISTS (SELECT 1 FROM CONC C WHERE C.ID_CONC = N.CONC_ID);\n"
         "commit;\n"
         + guarded_block("NOT EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS "
                         "WHERE RDB$CONSTRAINT_NAME = 'FK_CONC_IP_NASTR')",
                         ["UPDATE CONC_IP_NASTR SET RS_INTERFACE_NUM = COALESCE(RS_INTERFACE_NUM, 0) + 1"],
                         "ALTER TABLE CONC_IP_NASTR ADD CONSTRAINT FK_CONC_IP_NASTR FOREIGN KEY (CONC_ID) "
                         "REFERENCES CONC (ID_CONC) ON DELETE CASCADE ON UPDATE CASCADE")),
    ],
    147: [
        # The parameter rows move once, in the transaction that creates
        # DEV_PARAM, which marks the move as done.
        (DEV_PARAM_147 + "\ncommit;\n/* Electricity parameters move to the rows 401..499. */\n"
         "DELETE FROM PARAMETR WHERE ID_PARAMETR BETWEEN 101 AND 499;\n"
         "UPDATE PARAMETR SET ID_PARAMETR = ID_PARAMETR + 400\n"
         " WHERE ID_PARAMETR BETWEEN 70 AND 79 OR ID_PARAMETR = 84 OR ID_PARAMETR BETWEEN 90 AND 99;\n"
         "commit;\n",
         "commit;\n/* Electricity parameters move to the rows 401..499. */\n"
         + guarded_block(missing_relation("DEV_PARAM"), PARAMETR_MOVE, DEV_PARAM_147)),
    ],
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
        # Some older databases keyed their maps already, one map per
        # concentrator (CONC_ID): that key goes whatever its name, the
        # concentrators point to their maps, and the column goes after.
        ("ALTER TABLE MODBUS_INFO ADD CONSTRAINT PK_MODBUS_INFO PRIMARY KEY (ID);\n",
         "SET TERM ^ ;\nEXECUTE BLOCK AS\nDECLARE VARIABLE C VARCHAR(63);\nBEGIN\n"
         "  FOR SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS\n"
         "   WHERE RDB$RELATION_NAME = 'MODBUS_INFO' AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'\n"
         "     AND RDB$CONSTRAINT_NAME <> 'PK_MODBUS_INFO' INTO :C DO\n"
         "    EXECUTE STATEMENT 'ALTER TABLE MODBUS_INFO DROP CONSTRAINT \"' || C || '\"';\n"
         "END^\nSET TERM ; ^\ncommit;\n"
         "ALTER TABLE MODBUS_INFO ADD CONSTRAINT PK_MODBUS_INFO PRIMARY KEY (ID);\n"
         + guarded_block(MAPS_BY_CONCENTRATOR,
                         ["EXECUTE STATEMENT 'UPDATE CONC C SET MB_DEVICE = (SELECT MIN(I.ID) FROM MODBUS_INFO I "
                          "WHERE I.CONC_ID = C.ID_CONC) WHERE MB_DEVICE = 0 AND EXISTS (SELECT 1 FROM MODBUS_INFO I "
                          "WHERE I.CONC_ID = C.ID_CONC)'"])
         + guard(MAPS_BY_CONCENTRATOR, "ALTER TABLE MODBUS_INFO DROP CONC_ID")),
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
    if version is not None:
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
    # The function step at version 162 runs this one; it can run any number
    # of times, so a step cut short is simply run again.
    write("FUNCTIONS", None, guarded_functions(),
          "/* The stored functions and their tables (tables and rows only when missing). */\n", check)
    if check is not None:
        if check:
            sys.exit("stale update scripts (run python3 db/update/tools/make_fix_scripts.py): %s"
                     % ", ".join(check))
        print("%d update scripts match db/sql" % len(entries))
        return
    print("wrote %d scripts to %s" % (len(entries), OUT))


if __name__ == "__main__":
    main()
