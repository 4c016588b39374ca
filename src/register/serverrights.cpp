/*
 * Makes a server database enforce each program account's rights itself, with every account signing
 * in as its own server login. secure runs only for a server address. It names three roles after
 * the database's oid, runs the script that secureScript builds, moves the program's stored
 * password hashes into PendingLogins and records the role names in DbInfo. The script creates an
 * owner role and a clerks role and hands every object of the schema to the owner. It then grants
 * clerks only the listed table rights and installs security-definer functions and triggers that
 * check the calling login's Users row. updateChecks and flagArray build the parts of that script
 * that follow columnRights and the schema's permission flags.
 */
#include "register/serverrights.h"

#include "data/connection.h"
#include "data/databaseaddress.h"
#include "data/dberror.h"
#include "data/schema.h"
#include "data/serverlogin.h"
#include "data/session.h"
#include "data/statement.h"
#include "register/editorbindings.h"
#include "security/usersession.h"

#include <QSet>

namespace vellora::serverrights {

namespace {

QString quotedName(const QString& name)
{
    // Each double quote is doubled and the whole name is wrapped in double quotes, which is the
    // form of a SQL identifier: a"b becomes "a""b".
    return u'"' + QString(name).replace(u'"', QLatin1String("\"\"")) + u'"';
}

QString literal(const QString& text)
{
    // This is the same escaping for a SQL string literal: O'Neil becomes 'O''Neil'.
    return u'\'' + QString(text).replace(u'\'', QLatin1String("''")) + u'\'';
}

// The columns of Checks whose change is the print mark or the server's own stamp of who changed a draft.
const QSet<QString>& markColumns()
{
    // These columns are left out of the ROW comparison of the save check. A print, or the server's
    // own stamp, therefore never needs the right to save.
    static const QSet<QString> columns{QStringLiteral("CheckID"), QStringLiteral("Printed"),
                                       QStringLiteral("ModifiedBy"), QStringLiteral("DateModified")};
    return columns;
}

// The columns a renewal of a recurring draft changes, which the right to renew allows without their own.
const QSet<QString>& renewalColumns()
{
    // For these two columns, the check that updateChecks writes gets " AND NOT renewing", so a
    // renewal skips their own right.
    static const QSet<QString> columns{QStringLiteral("Date"), QStringLiteral("CheckNumber")};
    return columns;
}

// The checks of the guard on Checks for a change of a row: each governed column needs its right, the print
// mark the right to print drafts or invoices, and any other change the right to save (or to renew a
// recurring draft). A renewal (ReIssue down by one) may also move the date and the number and take the
// print mark away.
QString updateChecks()
{
    // renewing is true only when the account holds CheckReissue and ReIssue drops by exactly one.
    // The outer coalesce turns a NULL comparison (a NULL ReIssue) into false, so the flag is never
    // left NULL.
    QString body = QStringLiteral("  renewing := coalesce(coalesce(me.\"CheckReissue\", 0) <> 0 AND NEW.\"ReIssue\" = "
                                  "OLD.\"ReIssue\" - 1, false);\n");
    // governed collects every right-checked column, Printed included. The closing ROW check then
    // covers only the columns that no right governs.
    QSet<QString> governed;
    for (const ColumnRight& r : columnRights()) {
        governed.insert(r.column);
        // Printed is accepted under either of two rights and is checked after the loop, so it gets
        // no single-right check here.
        if (r.column == QLatin1String("Printed"))
            continue;
        // Only Date and CheckNumber get the renewal exception. Every other governed column needs
        // its own right even during a renewal.
        const QString renewal = renewalColumns().contains(r.column) ? QStringLiteral(" AND NOT renewing") : QString();
        // QString::arg fills %1 with the quoted column, %2 with the quoted right, %3 with the bare
        // column for the message and %4 with the renewal clause. IS DISTINCT FROM counts a change
        // from NULL to a value, and back, as a change.
        body += QStringLiteral("  IF NEW.%1 IS DISTINCT FROM OLD.%1 AND coalesce(me.%2, 0) = 0%4 THEN\n"
                               "    RAISE EXCEPTION 'The account % may not change %3.', me.\"UserName\" "
                               "USING ERRCODE = 'VLR01';\n  END IF;\n")
                    .arg(quotedName(r.column), quotedName(r.right), r.column, renewal);
    }
    // Changing the print mark needs PrintCheck or PrintInvoice. The one exception is a renewal
    // that sets Printed to 0.
    body +=
        QStringLiteral("  IF NEW.\"Printed\" IS DISTINCT FROM OLD.\"Printed\" AND coalesce(me.\"PrintCheck\", 0) = 0 "
                       "AND coalesce(me.\"PrintInvoice\", 0) = 0 AND NOT (renewing AND NEW.\"Printed\" = 0) THEN\n"
                       "    RAISE EXCEPTION 'The account % may not mark drafts printed.', me.\"UserName\" "
                       "USING ERRCODE = 'VLR01';\n  END IF;\n");
    // Every remaining Checks column is compared at once as one row, so a single check covers any
    // other change.
    QStringList newValues;
    QStringList oldValues;
    for (const QString& column : Schema::checksColumns()) {
        if (governed.contains(column) || markColumns().contains(column))
            continue;
        newValues.append(QStringLiteral("NEW.") + quotedName(column));
        oldValues.append(QStringLiteral("OLD.") + quotedName(column));
    }
    // The two ROW lists pair column by column. Any difference needs CheckSave or CheckReissue,
    // which matches the original comment's "or to renew".
    body += QStringLiteral("  IF ROW(%1) IS DISTINCT FROM ROW(%2) AND coalesce(me.\"CheckSave\", 0) = 0 "
                           "AND coalesce(me.\"CheckReissue\", 0) = 0 THEN\n"
                           "    RAISE EXCEPTION 'The account % may not save drafts.', me.\"UserName\" "
                           "USING ERRCODE = 'VLR01';\n  END IF;\n")
                .arg(newValues.join(QLatin1String(", ")), oldValues.join(QLatin1String(", ")));
    return body;
}

QString flagArray()
{
    // The permission flags become a SQL array of quoted literals. vellora_save_account loops over
    // this array to set each flag.
    QStringList flags;
    for (const QString& f : Schema::permissionFlags())
        flags.append(literal(f));
    // The ::text[] cast gives the array a type even when the list of flags is empty, because
    // ARRAY[] alone has none.
    return QStringLiteral("ARRAY[") + flags.join(QLatin1String(", ")) + QStringLiteral("]::text[]");
}

// These are the schema the connection works in and the names of the three roles that belong to
// this database.
struct Names {
    QString schema;
    QString owner;
    QString clerks;
    QString drafts;
};

Names namesOf(Connection& db)
{
    // Roles are shared by the whole server, so the current database's oid is put into each role
    // name. This keeps the roles of two databases on one server apart.
    const auto st = db.prepare(QStringLiteral("SELECT current_schema(), (SELECT oid FROM pg_database WHERE datname "
                                              "= current_database())"));
    // A query that returns no row ends the securing with a DbError before anything has changed.
    if (!st->step())
        throw DbError(dberr::General, QStringLiteral("The database server did not name its schema."));
    const QString oid = st->value(1).toString();
    // For example, oid 16384 gives vellora_owner_16384, vellora_clerks_16384 and
    // vellora_drafts_16384.
    return {st->value(0).toString(), QStringLiteral("vellora_owner_") + oid, QStringLiteral("vellora_clerks_") + oid,
            QStringLiteral("vellora_drafts_") + oid};
}

} // namespace

QList<ColumnRight> columnRights()
{
    QList<ColumnRight> rights;
    // Each editor binding that names a right yields its column paired with that right's permission
    // name. Bindings without a right are not governed.
    for (const FieldBinding& b : editorBindings())
        if (b.right)
            rights.append({QString::fromLatin1(b.column), permissionName(*b.right)});
    // Printed is added last with PrintCheck. updateChecks recognises it by name and checks it
    // against both print rights instead.
    rights.append({QStringLiteral("Printed"), QStringLiteral("PrintCheck")});
    return rights;
}

bool isSecured(Connection& db)
{
    // The database counts as secured once its accounts sign in as server logins.
    return serverlogin::accountsAreLogins(db);
}

QString secureScript(const QString& schemaName, const QString& ownerName, const QString& clerksName,
                     const QString& draftsName)
{
    // Each role name is quoted two ways: as an identifier where the SQL names the role, and as a
    // literal where it is compared with pg_roles.rolname.
    const QString s = quotedName(schemaName);
    const QString owner = quotedName(ownerName);
    const QString clerks = quotedName(clerksName);
    // Every function below runs with the rights of its owner. Its search_path is fixed to the
    // schema followed by pg_temp, so an unqualified "Users" or "Checks" always resolves in this
    // schema.
    const QString definer = QStringLiteral("SECURITY DEFINER SET search_path = %1, pg_temp").arg(s);
    QString sql;

    // The roles. One that exists already is taken only when it can do no more than the program makes it.
    sql += QStringLiteral(R"(DO $roles$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = %1) THEN
    CREATE ROLE %3 NOLOGIN CREATEROLE;
  ELSIF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = %1 AND (rolsuper OR rolcanlogin OR rolbypassrls)) THEN
    RAISE EXCEPTION 'The role % is not one this database can be owned by.', %1;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = %2) THEN
    CREATE ROLE %4 NOLOGIN;
  ELSIF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = %2 AND (rolsuper OR rolcanlogin OR rolcreaterole
                OR rolcreatedb OR rolbypassrls)) THEN
    RAISE EXCEPTION 'The role % may do more than a clerk; it is not used for the accounts.', %2;
  END IF;
  EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database());
  EXECUTE format('GRANT CONNECT, TEMPORARY ON DATABASE %I TO %I', current_database(), %2);
END $roles$;
)")
               .arg(literal(ownerName), literal(clerksName), owner, clerks);
    // The session joins both roles so that it can take the owner role below and grant on behalf of
    // the clerks role.
    sql += QStringLiteral("GRANT %1 TO CURRENT_USER;\nGRANT %2 TO CURRENT_USER;\n").arg(owner, clerks);
    // Only the owner may create objects in the schema, PUBLIC loses that right, and clerks may
    // only use the schema.
    sql += QStringLiteral("GRANT USAGE, CREATE ON SCHEMA %1 TO %2;\nREVOKE CREATE ON SCHEMA %1 FROM PUBLIC;\n"
                          "GRANT USAGE ON SCHEMA %1 TO %3;\n")
               .arg(s, owner, clerks);

    // Everything of the schema belongs to the owner role; the tables' triggers can then be switched off by
    // nobody but its members.
    sql += QStringLiteral(R"(DO $own$
DECLARE
  o record;
BEGIN
  FOR o IN SELECT c.oid::regclass AS name FROM pg_class c
           WHERE c.relnamespace = %1::regnamespace AND c.relkind IN ('r', 'v', 'm', 'p')
             AND pg_get_userbyid(c.relowner) <> %2 LOOP
    EXECUTE format('ALTER TABLE %s OWNER TO %I', o.name, %2);
  END LOOP;
  FOR o IN SELECT c.oid::regclass AS name FROM pg_class c
           WHERE c.relnamespace = %1::regnamespace AND c.relkind = 'S' AND pg_get_userbyid(c.relowner) <> %2
             AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.objid = c.oid AND d.deptype IN ('a', 'i')) LOOP
    EXECUTE format('ALTER SEQUENCE %s OWNER TO %I', o.name, %2);
  END LOOP;
  FOR o IN SELECT p.oid::regprocedure AS name FROM pg_proc p
           WHERE p.pronamespace = %1::regnamespace AND pg_get_userbyid(p.proowner) <> %2
             AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.objid = p.oid AND d.deptype = 'e') LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', o.name, %2);
  END LOOP;
  FOR o IN SELECT t.oid::regtype AS name FROM pg_type t
           WHERE t.typnamespace = %1::regnamespace AND t.typtype = 'd' AND pg_get_userbyid(t.typowner) <> %2
             AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.objid = t.oid AND d.deptype = 'e') LOOP
    EXECUTE format('ALTER DOMAIN %s OWNER TO %I', o.name, %2);
  END LOOP;
END $own$;
)")
               .arg(literal(schemaName), literal(ownerName));
    // From here on, grants and functions are made as the owner role, so the owner owns every
    // function and therefore every trigger function.
    sql += QStringLiteral("SET LOCAL ROLE %1;\n").arg(owner);

    // What a clerk's login may do with each table; the guards below decide the rest.
    sql += QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA %1 FROM PUBLIC, %2;\n"
                          "GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO %2;\n"
                          "GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA %1 TO %2;\n"
                          "GRANT INSERT, UPDATE, DELETE ON \"Checks\", \"TChecks\", \"Jobs\", \"Claims\", \"Maps\", "
                          "\"MapFields\", \"ImportRuns\", \"ImportedDrafts\", \"SignInFailures\", "
                          "\"DepositProfiles\" TO %2;\n"
                          "GRANT INSERT, UPDATE ON \"DepositCounters\", \"System\" TO %2;\n"
                          "GRANT INSERT ON \"Checks_Deleted\", \"DepositedDrafts\", \"UserLogs\" TO %2;\n"
                          "GRANT UPDATE (\"LoggedIn\") ON \"Users\" TO %2;\n"
                          "REVOKE SELECT ON \"PendingLogins\" FROM %2;\n")
               .arg(s, clerks);
    // The drafts role can read Checks and nothing else.
    sql += QStringLiteral("GRANT SELECT ON \"Checks\" TO %1;\n").arg(quotedName(draftsName));
    // The grant of one role to another is made with the session's own rights. The owner role is
    // then taken again for the functions that follow.
    sql +=
        QStringLiteral("RESET ROLE;\nGRANT %1 TO %2;\nSET LOCAL ROLE %3;\n").arg(quotedName(draftsName), clerks, owner);

    // The account of the login that runs the statement; no row for a login that is no account.
    sql += QStringLiteral("CREATE OR REPLACE FUNCTION vellora_me() RETURNS \"Users\" LANGUAGE sql STABLE %1 AS $f$\n"
                          "  SELECT * FROM \"Users\" WHERE \"UserName\" = session_user::text AND \"Deleted\" = 0 "
                          "ORDER BY \"UserID\" LIMIT 1\n$f$;\n")
               .arg(definer);
    // The account, when it holds one of the rights; otherwise the refusal, naming what it may not do.
    sql +=
        QStringLiteral(
            R"(CREATE OR REPLACE FUNCTION vellora_require(p_rights text[], p_what text) RETURNS "Users" LANGUAGE plpgsql %1 AS $f$
DECLARE
  me "Users" := vellora_me();
  r text;
BEGIN
  FOREACH r IN ARRAY p_rights LOOP
    IF coalesce((to_jsonb(me) ->> r)::int, 0) <> 0 THEN
      RETURN me;
    END IF;
  END LOOP;
  RAISE EXCEPTION 'The account % may not %.', coalesce(me."UserName", session_user::text), p_what
    USING ERRCODE = 'VLR01';
END $f$;
)")
            .arg(definer);

    // The guard of the drafts: a change the account's rights do not allow is refused, whoever makes it.
    sql +=
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION vellora_guard_checks() RETURNS trigger LANGUAGE plpgsql %1 AS $f$
DECLARE
  me "Users" := vellora_me();
  renewing boolean;
BEGIN
  IF me."UserID" IS NULL THEN
    RAISE EXCEPTION 'The login % is not a Vellora account.', session_user USING ERRCODE = 'VLR01';
  END IF;
  IF TG_OP = 'INSERT' THEN
    PERFORM vellora_require(ARRAY['CheckNew', 'CheckDuplicate', 'CheckReissue', 'FileImport'], 'add drafts');
    NEW."EnteredBy" := me."UserID"::text;
    RETURN NEW;
  END IF;
  IF TG_OP = 'DELETE' THEN
    PERFORM vellora_require(ARRAY['CheckDelete', 'FileImport'], 'delete drafts');
    RETURN OLD;
  END IF;
  IF NEW."CheckID" IS DISTINCT FROM OLD."CheckID" THEN
    RAISE EXCEPTION 'A draft''s number cannot change.' USING ERRCODE = 'VLR01';
  END IF;
%2  IF ROW(NEW.*) IS DISTINCT FROM ROW(OLD.*) AND NEW."Printed" IS NOT DISTINCT FROM OLD."Printed" THEN
    NEW."ModifiedBy" := me."UserID"::text;
  END IF;
  RETURN NEW;
END $f$;
DROP TRIGGER IF EXISTS "Checks_guard" ON "Checks";
CREATE TRIGGER "Checks_guard" BEFORE INSERT OR UPDATE OR DELETE ON "Checks" FOR EACH ROW
  EXECUTE FUNCTION vellora_guard_checks();
)")
            .arg(definer, updateChecks());

    // The server's own log of every change to the drafts, in the statement's transaction.
    sql += QStringLiteral(R"(CREATE OR REPLACE FUNCTION vellora_log_checks() RETURNS trigger LANGUAGE plpgsql %1 AS $f$
BEGIN
  IF TG_OP = 'INSERT' THEN
    INSERT INTO "UserLogs" ("LogAction", "CheckID") SELECT 'NEW', "CheckID" FROM added ORDER BY "CheckID";
  ELSIF TG_OP = 'DELETE' THEN
    INSERT INTO "UserLogs" ("LogAction", "CheckID") SELECT 'DELETE', "CheckID" FROM removed ORDER BY "CheckID";
  ELSE
    INSERT INTO "UserLogs" ("LogAction", "CheckID", "Changes")
    SELECT 'MODIFY', a."CheckID", f.names
    FROM changed a JOIN before b ON b."CheckID" = a."CheckID"
    CROSS JOIN LATERAL (
      SELECT string_agg(n.key, ', ' ORDER BY n.key) AS names
      FROM jsonb_each(to_jsonb(a)) n JOIN jsonb_each(to_jsonb(b)) o ON o.key = n.key
      WHERE n.value IS DISTINCT FROM o.value AND n.key NOT IN ('Printed', 'ModifiedBy', 'DateModified')) f
    WHERE f.names IS NOT NULL
    ORDER BY a."CheckID";
  END IF;
  RETURN NULL;
END $f$;
DROP TRIGGER IF EXISTS "Checks_log_insert" ON "Checks";
DROP TRIGGER IF EXISTS "Checks_log_update" ON "Checks";
DROP TRIGGER IF EXISTS "Checks_log_delete" ON "Checks";
CREATE TRIGGER "Checks_log_insert" AFTER INSERT ON "Checks" REFERENCING NEW TABLE AS added
  FOR EACH STATEMENT EXECUTE FUNCTION vellora_log_checks();
CREATE TRIGGER "Checks_log_update" AFTER UPDATE ON "Checks" REFERENCING OLD TABLE AS before NEW TABLE AS changed
  FOR EACH STATEMENT EXECUTE FUNCTION vellora_log_checks();
CREATE TRIGGER "Checks_log_delete" AFTER DELETE ON "Checks" REFERENCING OLD TABLE AS removed
  FOR EACH STATEMENT EXECUTE FUNCTION vellora_log_checks();
CREATE OR REPLACE FUNCTION vellora_log_print() RETURNS trigger LANGUAGE plpgsql %1 AS $f$
BEGIN
  INSERT INTO "UserLogs" ("LogAction", "CheckID") VALUES ('PRINT', NEW."CheckID");
  RETURN NULL;
END $f$;
DROP TRIGGER IF EXISTS "Checks_log_print" ON "Checks";
CREATE TRIGGER "Checks_log_print" AFTER UPDATE OF "Printed" ON "Checks" FOR EACH ROW
  WHEN (NEW."Printed" <> 0) EXECUTE FUNCTION vellora_log_print();
)")
               .arg(definer);

    // A deposit is logged by the row that records it, and only an account that may print drafts makes one;
    // a deleted draft's copy only by one that may delete.
    sql +=
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION vellora_guard_deposit() RETURNS trigger LANGUAGE plpgsql %1 AS $f$
BEGIN
  PERFORM vellora_require(ARRAY['PrintCheck'], 'deposit drafts');
  INSERT INTO "UserLogs" ("LogAction", "CheckID") VALUES ('DEPOSIT', NEW."CheckID");
  RETURN NEW;
END $f$;
DROP TRIGGER IF EXISTS "DepositedDrafts_guard" ON "DepositedDrafts";
CREATE TRIGGER "DepositedDrafts_guard" BEFORE INSERT ON "DepositedDrafts" FOR EACH ROW
  EXECUTE FUNCTION vellora_guard_deposit();
CREATE OR REPLACE FUNCTION vellora_guard_deleted() RETURNS trigger LANGUAGE plpgsql %1 AS $f$
BEGIN
  PERFORM vellora_require(ARRAY['CheckDelete', 'FileImport'], 'delete drafts');
  RETURN NEW;
END $f$;
DROP TRIGGER IF EXISTS "Checks_Deleted_guard" ON "Checks_Deleted";
CREATE TRIGGER "Checks_Deleted_guard" BEFORE INSERT ON "Checks_Deleted" FOR EACH ROW
  EXECUTE FUNCTION vellora_guard_deleted();
)")
            .arg(definer);

    // Every log row says who wrote it and when by the server's word, not the writer's.
    sql += QStringLiteral(R"(CREATE OR REPLACE FUNCTION vellora_stamp_log() RETURNS trigger LANGUAGE plpgsql %1 AS $f$
BEGIN
  NEW."UserID" := coalesce((vellora_me())."UserID", 0);
  NEW."LogDate" := localtimestamp(0);
  RETURN NEW;
END $f$;
DROP TRIGGER IF EXISTS "UserLogs_stamp" ON "UserLogs";
CREATE TRIGGER "UserLogs_stamp" BEFORE INSERT ON "UserLogs" FOR EACH ROW EXECUTE FUNCTION vellora_stamp_log();
)")
               .arg(definer);

    // The accounts change only here, and only for an account with the right to change them.
    sql += QStringLiteral(
               R"(CREATE OR REPLACE FUNCTION vellora_require_users_right() RETURNS "Users" LANGUAGE plpgsql %1 AS $f$
BEGIN
  RETURN vellora_require(ARRAY['FileUsers'], 'change accounts or rights');
END $f$;
CREATE OR REPLACE FUNCTION vellora_check_verifier(p_verifier text) RETURNS void LANGUAGE plpgsql %1 AS $f$
BEGIN
  IF p_verifier IS NOT NULL AND p_verifier !~ '^SCRAM-SHA-256\$' THEN
    RAISE EXCEPTION 'A password reaches the server only in its stored form.' USING ERRCODE = 'VLR01';
  END IF;
END $f$;
CREATE OR REPLACE FUNCTION vellora_save_account(p_id bigint, p_name text, p_verifier text, p_rights text)
RETURNS bigint LANGUAGE plpgsql %1 AS $f$
DECLARE
  stored "Users";
  flag text;
  sets text := '"Deleted" = 0';
  id bigint := p_id;
BEGIN
  PERFORM vellora_require_users_right();
  PERFORM vellora_check_verifier(p_verifier);
  IF p_name IS NULL OR p_name = '' OR p_name ~ '[[:cntrl:]]' OR octet_length(p_name) > 63 THEN
    RAISE EXCEPTION 'A user name has 1 to 63 bytes and no control characters.' USING ERRCODE = 'VLR01';
  END IF;
  FOREACH flag IN ARRAY %2 LOOP
    sets := sets || format(', %I = %s', flag, CASE WHEN flag = ANY (string_to_array(p_rights, ',')) THEN '-1' ELSE '0' END);
  END LOOP;
  IF id IS NULL THEN
    IF EXISTS (SELECT 1 FROM "Users" WHERE "UserName" = p_name::citext) THEN
      RAISE EXCEPTION 'Username is already in use, please choose a different one.' USING ERRCODE = 'VLR01';
    END IF;
    IF p_verifier IS NULL THEN
      RAISE EXCEPTION 'Password is required.' USING ERRCODE = 'VLR01';
    END IF;
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = p_name) THEN
      IF NOT pg_has_role(p_name, %3, 'MEMBER') OR pg_has_role(p_name, %4, 'MEMBER') THEN
        RAISE EXCEPTION 'The database server has a login named % already: choose another name.', p_name
          USING ERRCODE = 'VLR01';
      END IF;
      EXECUTE format('ALTER ROLE %I LOGIN PASSWORD %L', p_name, p_verifier);
    ELSE
      EXECUTE format('CREATE ROLE %I LOGIN PASSWORD %L IN ROLE %I', p_name, p_verifier, %3);
    END IF;
    INSERT INTO "Users" ("UserName") VALUES (p_name) RETURNING "UserID" INTO id;
  ELSE
    SELECT * INTO stored FROM "Users" WHERE "UserID" = id AND "Deleted" = 0;
    IF NOT FOUND THEN
      RAISE EXCEPTION 'The user was not saved: it no longer exists.' USING ERRCODE = 'VLR01';
    END IF;
    IF stored."UserName"::text <> p_name THEN
      RAISE EXCEPTION 'An account''s name is its server login and cannot change: add a new account instead.'
        USING ERRCODE = 'VLR01';
    END IF;
    IF p_verifier IS NOT NULL THEN
      PERFORM vellora_set_password(p_name, p_verifier);
    END IF;
  END IF;
  EXECUTE 'UPDATE "Users" SET ' || sets || ' WHERE "UserID" = $1' USING id;
  RETURN id;
END $f$;
CREATE OR REPLACE FUNCTION vellora_set_password(p_name text, p_verifier text) RETURNS void LANGUAGE plpgsql %1 AS $f$
BEGIN
  PERFORM vellora_check_verifier(p_verifier);
  IF p_verifier IS NULL THEN
    RAISE EXCEPTION 'Password is required.' USING ERRCODE = 'VLR01';
  END IF;
  IF p_name <> session_user::text THEN
    PERFORM vellora_require_users_right();
    -- An admin's login opens the tables themselves: only its own holder sets its password.
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = p_name) AND pg_has_role(p_name, %4, 'MEMBER') THEN
      RAISE EXCEPTION 'Only % can change the password of %.', p_name, p_name USING ERRCODE = 'VLR01';
    END IF;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM "Users" WHERE "UserName"::text = p_name AND "Deleted" = 0) THEN
    RAISE EXCEPTION 'There is no account named %.', p_name USING ERRCODE = 'VLR01';
  END IF;
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = p_name) THEN
    IF NOT pg_has_role(p_name, %3, 'MEMBER') THEN
      RAISE EXCEPTION 'The database server has a login named % that is not this database''s.', p_name
        USING ERRCODE = 'VLR01';
    END IF;
    EXECUTE format('ALTER ROLE %I LOGIN PASSWORD %L', p_name, p_verifier);
  ELSE
    EXECUTE format('CREATE ROLE %I LOGIN PASSWORD %L IN ROLE %I', p_name, p_verifier, %3);
  END IF;
  DELETE FROM "PendingLogins" WHERE "UserName" = p_name;
END $f$;
CREATE OR REPLACE FUNCTION vellora_remove_account(p_id bigint) RETURNS void LANGUAGE plpgsql %1 AS $f$
DECLARE
  stored "Users";
BEGIN
  PERFORM vellora_require_users_right();
  SELECT * INTO stored FROM "Users" WHERE "UserID" = p_id AND "Deleted" = 0;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'The user was not deleted: it no longer exists.' USING ERRCODE = 'VLR01';
  END IF;
  IF stored."UserName"::text = session_user::text THEN
    RAISE EXCEPTION 'The account you are signed in with cannot be deleted.' USING ERRCODE = 'VLR01';
  END IF;
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = stored."UserName"::text)
     AND pg_has_role(stored."UserName"::text, %4, 'MEMBER') THEN
    RAISE EXCEPTION 'The admin account cannot be deleted.' USING ERRCODE = 'VLR01';
  END IF;
  DELETE FROM "Users" WHERE "UserID" = p_id;
  DELETE FROM "PendingLogins" WHERE "UserName" = stored."UserName";
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = stored."UserName"::text)
     AND pg_has_role(stored."UserName"::text, %3, 'MEMBER') THEN
    EXECUTE format('ALTER ROLE %I NOLOGIN', stored."UserName");
    EXECUTE format('REVOKE %I FROM %I', %3, stored."UserName");
  END IF;
END $f$;
REVOKE ALL ON FUNCTION vellora_save_account(bigint, text, text, text), vellora_set_password(text, text),
  vellora_remove_account(bigint), vellora_require_users_right(), vellora_check_verifier(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION vellora_save_account(bigint, text, text, text), vellora_set_password(text, text),
  vellora_remove_account(bigint), vellora_require_users_right(), vellora_check_verifier(text) TO %5;
RESET ROLE;
)")
               .arg(definer, flagArray(), literal(clerksName), literal(ownerName), clerks);
    // Every function finds its caller through vellora_me: the undeleted Users row named like
    // session_user, the lowest UserID winning. vellora_require reads each right as a Users column
    // through to_jsonb and counts it as held when it is nonzero. The drafts guard fills in
    // EnteredBy and ModifiedBy itself, and the log triggers write one MODIFY row per draft that
    // has changed fields. vellora_save_account sets each flag to -1 or 0 from a comma-separated
    // list, and it reuses an existing login only if that login is a clerk and not an owner.
    return sql;
}

void secure(Connection& db)
{
    // A database that is not on a server is left exactly as it is.
    if (!address::isServer(db.path()))
        return;
    // The first script adds Changes and PendingLogins before the main script runs, because its
    // REVOKE names PendingLogins. The IF NOT EXISTS clauses let secure run again on a database
    // that is already secured. The second script copies each undeleted account's non-empty hash,
    // keeping any pending row that already exists, and then clears Password for every user row.
    const Names n = namesOf(db);
    // The fields a change of a draft changed, as the server's log names them.
    db.executeScript(QStringLiteral("ALTER TABLE \"UserLogs\" ADD COLUMN IF NOT EXISTS \"Changes\" text;\n"
                                    "CREATE TABLE IF NOT EXISTS \"PendingLogins\" (\"UserName\" text PRIMARY KEY, "
                                    "\"Password\" text);\n") +
                     secureScript(n.schema, n.owner, n.clerks, n.drafts));
    // The hashes of the program's own sign-in go where no clerk reads them; each such account gets its
    // server login when an admin gives it a password.
    db.executeScript(QStringLiteral(
        "INSERT INTO \"PendingLogins\" (\"UserName\", \"Password\") SELECT \"UserName\", \"Password\" FROM \"Users\" "
        "WHERE \"Password\" IS NOT NULL AND \"Password\" <> '' AND \"Deleted\" = 0 ON CONFLICT DO NOTHING;\n"
        "UPDATE \"Users\" SET \"Password\" = NULL WHERE \"Password\" IS NOT NULL;\n"));
    // These three settings mark the database as secured and record the role names it uses.
    for (const auto& [name, value] :
         {std::pair{QStringLiteral("AccountLogins"), QStringLiteral("1")},
          std::pair{QStringLiteral("OwnerRole"), n.owner}, std::pair{QStringLiteral("ClerksRole"), n.clerks}}) {
        // execute returns the number of rows changed. Zero means DbInfo has no row with that Name
        // yet, so one is inserted.
        if (db.execute(QStringLiteral("UPDATE DbInfo SET Value = ? WHERE Name = ?"), {value, name}) == 0)
            db.execute(QStringLiteral("INSERT INTO DbInfo (Name, Value) VALUES (?, ?)"), {name, value});
    }
    // The open session is told that accounts now sign in as server logins.
    db.session()->setAccountLogins(true);
}

} // namespace vellora::serverrights
