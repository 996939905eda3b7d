SET SQL DIALECT 3;
SET NAMES WIN1251;
/* "I" line: the same changes as FIX67; the procedures themselves are the
   same on both lines and are created in their final form by FIX188. */

SET TERM ^ ;
CREATE OR ALTER TRIGGER LASTRHV_ATIME FOR LASTRHV ACTIVE BEFORE INSERT OR UPDATE POSITION 0 AS
BEGIN
  NEW.ATIME = 'NOW';
END^
SET TERM ; ^
commit;

set generator DBVERSION to 67;
commit;
