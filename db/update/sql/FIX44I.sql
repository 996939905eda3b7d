SET SQL DIALECT 3;
SET NAMES WIN1251;
/* "I" line: the same changes as FIX44; the procedures themselves are the
   same on both lines and are created in their final form by FIX188. */

set generator DBVERSION to 44;
commit;
