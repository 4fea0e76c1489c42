-- A small Lightroom Classic catalog for the reader's fuzzer: sqlite3 seed.lrcat < lightroom-seed.sql
CREATE TABLE AgLibraryRootFolder (id_local INTEGER PRIMARY KEY, absolutePath TEXT NOT NULL DEFAULT '', name TEXT);
CREATE TABLE AgLibraryFolder (id_local INTEGER PRIMARY KEY, pathFromRoot TEXT NOT NULL DEFAULT '', rootFolder INTEGER NOT NULL DEFAULT 0);
CREATE TABLE AgLibraryFile (id_local INTEGER PRIMARY KEY, baseName TEXT NOT NULL DEFAULT '', extension TEXT NOT NULL DEFAULT '', folder INTEGER NOT NULL DEFAULT 0, idx_filename TEXT NOT NULL DEFAULT '');
CREATE TABLE Adobe_images (id_local INTEGER PRIMARY KEY, colorLabels TEXT NOT NULL DEFAULT '', masterImage INTEGER, pick NOT NULL DEFAULT 0, rating, rootFile INTEGER NOT NULL DEFAULT 0);
CREATE TABLE AgLibraryKeyword (id_local INTEGER PRIMARY KEY, name TEXT);
CREATE TABLE AgLibraryKeywordImage (id_local INTEGER PRIMARY KEY, image INTEGER NOT NULL DEFAULT 0, tag INTEGER NOT NULL DEFAULT 0);
CREATE TABLE AgLibraryCollection (id_local INTEGER PRIMARY KEY, creationId TEXT NOT NULL DEFAULT '', name TEXT NOT NULL DEFAULT '', systemOnly NOT NULL DEFAULT '');
CREATE TABLE AgLibraryCollectionImage (id_local INTEGER PRIMARY KEY, collection INTEGER NOT NULL DEFAULT 0, image INTEGER NOT NULL DEFAULT 0);
INSERT INTO AgLibraryRootFolder VALUES (1, '/tmp/pelorin-seed/', 'seed'), (2, 'C:/Photos/', 'drive');
INSERT INTO AgLibraryFolder VALUES (1, '2023/', 1), (2, 'Trip\Day 1\', 2), (3, '', 2);
INSERT INTO AgLibraryFile VALUES (1, 'a', 'jpg', 1, 'a.jpg'), (2, 'b', 'CR2', 2, 'b.CR2'), (3, 'c', 'dng', 3, ''), (4, 'a', 'jpg', 1, 'a.jpg');
INSERT INTO Adobe_images VALUES (1, 'Red', NULL, 1, 4.0, 1), (2, '', NULL, -1, 2, 2), (3, 'Blue', 1, 0, NULL, 3), (4, '', 0, 0, 5, 4);
INSERT INTO AgLibraryKeyword VALUES (1, 'beach'), (2, 'sea');
INSERT INTO AgLibraryKeywordImage VALUES (1, 1, 1), (2, 1, 2), (3, 2, 1);
INSERT INTO AgLibraryCollection VALUES (1, 'com.adobe.ag.library.collection', 'Trip', 0), (2, 'com.adobe.ag.library.smart_collection', 'Smart', 0);
INSERT INTO AgLibraryCollectionImage VALUES (1, 1, 1), (2, 2, 2);
