// Prints every row of one table of a Jet file as a JSON array, in the order the file
// delivers them, through the mdb-reader package (a reader independent of mdbtools).
// usage: node dump-table.mjs FILE TABLE
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const [file, table] = process.argv.slice(2);
if (!file || !table) {
  console.error("usage: node dump-table.mjs FILE TABLE");
  process.exit(2);
}
try {
  const reader = new MDBReader(readFileSync(file));
  const rows = reader.getTable(table).getData();
  process.stdout.write(JSON.stringify(rows) + "\n");
} catch (e) {
  console.error(`dump-table: ${e.message}`);
  process.exit(1);
}
