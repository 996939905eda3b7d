/* Current values: every value the polling service passes to UCV is also
   appended to the external file RASHOD_M. The server must allow external
   files in the file's folder (ExternalFileAccess). Whatever an earlier
   "Запретить" or "Разрешить" left (a run cut short, a failed DROP TABLE, a
   table pointing to another file), the table is made anew: UCV_M lets go of
   it first. */
SET SQL DIALECT 3;
SET NAMES WIN1251;

SET TERM ^ ;
CREATE OR ALTER PROCEDURE UCV_M (CID INTEGER, LV DOUBLE PRECISION, LVT TIMESTAMP, PARAM INTEGER)
AS
BEGIN
  EXIT;
END^
SET TERM ; ^
commit;

SET TERM ^ ;
EXECUTE BLOCK AS
BEGIN
  IF (EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'RASHOD_M')) THEN
    EXECUTE STATEMENT 'DROP TABLE RASHOD_M';
END^
SET TERM ; ^
commit;

CREATE TABLE RASHOD_M EXTERNAL FILE '%RASHOD_M_FILE%' (
    CHANNEL_ID INTEGER,
    PARAM SMALLINT,
    REC_DATE TIMESTAMP,
    RASHOD_VALUE NUMERIC(18,5)
);
commit;

SET TERM ^ ;
CREATE OR ALTER PROCEDURE UCV_M (CID INTEGER, LV DOUBLE PRECISION, LVT TIMESTAMP, PARAM INTEGER)
AS
BEGIN
  INSERT INTO RASHOD_M (CHANNEL_ID, PARAM, REC_DATE, RASHOD_VALUE) VALUES (:CID, :PARAM, :LVT, :LV);
END^
SET TERM ; ^
commit;
