/*
 * Tests fb::Transaction against a temporary database, with an empty table T created before each
 * test. The helper count reads the row count inside a given transaction, and insert adds one row
 * in a transaction of its own and commits it. The tests check what read-committed and snapshot
 * reads can see, rollback on destruction and after a move, errors from misusing start, commit and
 * rollback, a retaining commit that keeps an open cursor, a lock conflict between two writers, and
 * whether a transaction holds back mon$oldest_active.
 */
#include "fb/Attachment.h"
#include "fb/Error.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "fb/testing/TempDatabase.h"

#include <gtest/gtest.h>

#include <ibase.h>

namespace {

class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // gtest builds a new fixture, and so a new TempDatabase, for each test, so T is empty at
        // the start of every test.
        db.attachment().execute(QStringLiteral("create table T (ID integer not null primary key, V integer)"));
    }

    std::int64_t count(fb::Transaction& tr)
    {
        fb::Statement s(tr, QStringLiteral("select count(*) from T"));
        s.execute();
        EXPECT_TRUE(s.fetch());
        // A NULL or missing result becomes -1, which matches no expected count, so the test fails
        // on the comparison instead of dereferencing an empty optional.
        return s.getInt64(0).value_or(-1);
    }

    void insert(fb::Attachment& att, int id)
    {
        // The row is committed before insert returns, so any read-committed transaction, on any
        // attachment, can see it afterwards.
        fb::Transaction tr(att);
        fb::Statement s(tr, QStringLiteral("insert into T (ID, V) values (:id, 0)"));
        s.setInt32(QStringLiteral("id"), id);
        s.execute();
        tr.commit();
    }

    fb::testing::TempDatabase db;
};

TEST_F(TransactionTest, ReadOnlyTransactionSeesRowsCommittedLaterByOthers)
{
    fb::Transaction reading(db.attachment(), fb::TransactionOptions::readOnlyCommitted());
    fb::Statement select(reading, QStringLiteral("select count(*) from T"));
    // Re-executes the one prepared statement in reading, so each call sees whatever has been
    // committed by then.
    auto countNow = [&] {
        select.execute();
        EXPECT_TRUE(select.fetch());
        return select.getInt64(0).value_or(-1);
    };
    EXPECT_EQ(countNow(), 0);

    // A second attachment to the same database, whose commits are independent of reading's.
    fb::Attachment other = db.attachAgain();
    insert(other, 1);
    EXPECT_EQ(countNow(), 1) << "the polling service's commits are visible without a restart";

    // A snapshot taken before the second commit does not see it: the
    // difference the read-committed isolation makes.
    fb::TransactionOptions snapshotOptions;
    snapshotOptions.readOnly = true;
    snapshotOptions.isolation = fb::Isolation::Snapshot;
    fb::Transaction snapshot(db.attachment(), snapshotOptions);
    // The snapshot is started here, when only row 1 is committed.
    EXPECT_EQ(count(snapshot), 1);
    insert(other, 2);
    // Row 2 is committed by now, but the snapshot still reports 1.
    EXPECT_EQ(count(snapshot), 1);
    EXPECT_EQ(countNow(), 2);

    EXPECT_THROW(
        {
            fb::Statement write(reading, QStringLiteral("insert into T (ID) values (3)"));
            write.execute();
        },
        fb::Error)
        << "a read-only transaction refuses to write";
}

TEST_F(TransactionTest, UncommittedWorkIsRolledBackOnDestruction)
{
    {
        fb::Transaction tr(db.attachment());
        fb::Statement s(tr, QStringLiteral("insert into T (ID) values (1)"));
        s.execute();
        // The inserting transaction sees its own uncommitted row.
        EXPECT_EQ(count(tr), 1);
    }
    // tr was destroyed without a commit, so its insert is gone and this count is 0.
    fb::Transaction check(db.attachment(), fb::TransactionOptions::readOnlyCommitted());
    EXPECT_EQ(count(check), 0);

    // The transaction leaves the lambda by move and still holds the uncommitted insert of row 2.
    fb::Transaction moved = [&] {
        fb::Transaction tr(db.attachment());
        fb::Statement s(tr, QStringLiteral("insert into T (ID) values (2)"));
        s.execute();
        return tr;
    }();
    EXPECT_TRUE(moved.isActive()) << "moving keeps the work";
    moved.commit();
    // check is read-committed, so the new query sees row 2 once moved commits.
    EXPECT_EQ(count(check), 1);
}

TEST_F(TransactionTest, LifecycleAndMisuse)
{
    // With false as the third argument the transaction is created without starting, as the next
    // line checks.
    fb::Transaction tr(db.attachment(), fb::TransactionOptions::write(), false);
    EXPECT_FALSE(tr.isActive());
    EXPECT_THROW(tr.commit(), fb::Error);
    EXPECT_THROW(tr.rollback(), fb::Error);
    // ensureStarted starts only an inactive transaction, so calling it again at 107 is harmless,
    // while start on an active one throws.
    tr.ensureStarted();
    EXPECT_TRUE(tr.isActive());
    EXPECT_THROW(tr.start(), fb::Error);
    tr.ensureStarted();
    fb::Statement s(tr, QStringLiteral("insert into T (ID) values (1)"));
    s.execute();
    // The rollback drops row 1 and ends the transaction, so the restarted one counts 0.
    tr.rollback();
    EXPECT_FALSE(tr.isActive());
    tr.start();
    EXPECT_EQ(count(tr), 0);
    tr.commit();
}

TEST_F(TransactionTest, CommitRetainingKeepsTheCursorAndPublishesTheWork)
{
    insert(db.attachment(), 1);
    insert(db.attachment(), 2);
    fb::Transaction tr(db.attachment());
    fb::Statement sel(tr, QStringLiteral("select ID from T order by ID"));
    fb::Statement upd(tr, QStringLiteral("update T set V = V + 1 where ID = :id"));
    sel.execute();
    ASSERT_TRUE(sel.fetch());
    // The rows are ordered by ID, so the first fetched row is ID 1.
    upd.setInt32(QStringLiteral("id"), *sel.getInt32(0));
    upd.execute();
    // Commits the update but keeps the transaction and the open cursor of sel.
    tr.commitRetaining();
    EXPECT_TRUE(tr.isActive());

    fb::Transaction other(db.attachment(), fb::TransactionOptions::readOnlyCommitted());
    fb::Statement v(other, QStringLiteral("select V from T where ID = 1"));
    v.execute();
    ASSERT_TRUE(v.fetch());
    // A separate read-committed transaction sees V = 1, so the retained commit is published.
    EXPECT_EQ(v.getInt32(0), 1);

    ASSERT_TRUE(sel.fetch()) << "the cursor survives a retaining commit";
    EXPECT_EQ(sel.getInt32(0), 2);
}

TEST_F(TransactionTest, WritersConflictAfterTheLockTimeout)
{
    insert(db.attachment(), 1);
    fb::Transaction first(db.attachment());
    fb::Statement u1(first, QStringLiteral("update T set V = 1 where ID = 1"));
    // first keeps an uncommitted update on row 1 and holds that row's lock.
    u1.execute();

    fb::TransactionOptions shortWait = fb::TransactionOptions::write();
    // second waits for the lock for at most about one second before it fails.
    shortWait.lockTimeoutSeconds = 1;
    fb::Transaction second(db.attachment(), shortWait);
    fb::Statement u2(second, QStringLiteral("update T set V = 2 where ID = 1"));
    try {
        u2.execute();
        FAIL() << "expected a lock conflict";
    } catch (const fb::Error& e) {
        // The server may report the clash under any of these three codes.
        EXPECT_TRUE(e.hasCode(isc_lock_conflict) || e.hasCode(isc_update_conflict)
                    || e.hasCode(isc_lock_timeout))
            << e.what();
    }
}

TEST_F(TransactionTest, ReadOnlyTransactionDoesNotHoldBackGarbageCollection)
{
    auto number = [](fb::Transaction& tr, const char* sql) {
        fb::Statement s(tr, QString::fromLatin1(sql));
        s.execute();
        EXPECT_TRUE(s.fetch());
        return s.getInt64(0).value_or(-1);
    };
    fb::Transaction reading(db.attachment(), fb::TransactionOptions::readOnlyCommitted());
    // Records reading's own transaction number to compare against mon$oldest_active.
    const std::int64_t readingId = number(reading, "select current_transaction from rdb$database");
    for (int id = 1; id <= 3; ++id)
        insert(db.attachment(), id);

    fb::Transaction probe(db.attachment(), fb::TransactionOptions::readOnlyCommitted());
    // After three committed inserts, the oldest active transaction has moved past reading.
    EXPECT_GT(number(probe, "select mon$oldest_active from mon$database"), readingId)
        << "the long-lived reading transaction must not pin the oldest active transaction";

    // A writing transaction left open does pin it: the check above can fail.
    fb::Transaction writing(db.attachment());
    // This query runs inside writing, which then stays open and uncommitted.
    const std::int64_t writingId = number(writing, "select current_transaction from rdb$database");
    insert(db.attachment(), 4);
    fb::Transaction probe2(db.attachment(), fb::TransactionOptions::readOnlyCommitted());
    // writing is still open, so the oldest active transaction is at most its number.
    EXPECT_LE(number(probe2, "select mon$oldest_active from mon$database"), writingId);
}

} // namespace
