-- Table `devices` for a line's records, for a database administrator who makes it instead of
-- letting the first station do so, and grants a station's role no more than it needs.
-- Usage: psql -v station=ROLE -d DATABASE -f records-postgres.sql
-- On a line whose table exists already the script adds only the indexes it lacks (building
-- them holds off the stations' rows meanwhile: they wait in each station's offline buffer);
-- to build them beside the stations instead, run each CREATE INDEX with CONCURRENTLY.
\set ON_ERROR_STOP on
CREATE TABLE IF NOT EXISTS devices (
    id bigserial PRIMARY KEY,
    "time" timestamptz NOT NULL,
    station text,
    model text,
    "current" text,
    code text,
    uid text,
    result text,
    detail text,
    work_order text
);
-- A table made before work orders gets their column (no row is rewritten).
ALTER TABLE devices ADD COLUMN IF NOT EXISTS work_order text;
-- The duplicate guard and the table's UID filter.
CREATE INDEX IF NOT EXISTS devices_uid ON devices (uid);
-- The report's and the export's ranges, and the send of waiting rows without a UID.
CREATE INDEX IF NOT EXISTS devices_time ON devices ("time");
-- One station's day: its counters and the Records window.
CREATE INDEX IF NOT EXISTS devices_station_time ON devices (station, "time");
-- The report's tags passed more than once.
CREATE INDEX IF NOT EXISTS devices_pass_uid ON devices (uid) WHERE result = 'pass';
GRANT SELECT, INSERT ON devices TO :"station";
-- A new row draws its id from the table's sequence.
GRANT USAGE ON SEQUENCE devices_id_seq TO :"station";
