-- Table `devices` for a line's records, for a database administrator who makes it instead of
-- letting the first station do so, and grants a station's role no more than it needs.
-- Usage: psql -v station=ROLE -d DATABASE -f records-postgres.sql
\set ON_ERROR_STOP on
CREATE TABLE devices (
    id bigserial PRIMARY KEY,
    "time" timestamptz NOT NULL,
    station text,
    model text,
    "current" text,
    code text,
    uid text,
    result text,
    detail text
);
CREATE INDEX devices_uid ON devices (uid);
GRANT SELECT, INSERT ON devices TO :"station";
-- A new row draws its id from the table's sequence.
GRANT USAGE ON SEQUENCE devices_id_seq TO :"station";
