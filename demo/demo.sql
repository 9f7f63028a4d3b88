-- The demo database: a small shop whose tables hold the kinds of duplicates people meet in real data.

-- Customers entered more than once: the same person with the same e-mail, and near-repeats whose e-mail
-- differs only in letter case or a trailing blank (which count as different values).
CREATE TABLE CUSTOMERS (
    CUSTOMER_ID INTEGER,
    FIRST_NAME  TEXT,
    LAST_NAME   TEXT,
    EMAIL       TEXT,
    CITY        TEXT,
    SIGNED_UP   TEXT
);
INSERT INTO CUSTOMERS VALUES
 (1,  'Ann',     'Berg',      'ann.berg@example.com',     'Oslo',      '2021-03-02'),
 (2,  'Carlos',  'Mendes',    'c.mendes@example.com',     'Porto',     '2021-03-05'),
 (3,  'Dana',    'Ilić',      'dana.ilic@example.com',    'Zagreb',    '2021-04-11'),
 (4,  'Ann',     'Berg',      'ann.berg@example.com',     'Oslo',      '2021-06-30'),
 (5,  'Eitan',   'Levi',      'eitan@example.org',        'Haifa',     '2021-07-01'),
 (6,  'Fiona',   'Walsh',     'fiona.walsh@example.ie',   'Cork',      '2021-07-19'),
 (7,  'Carlos',  'Mendes',    'C.Mendes@example.com',     'Porto',     '2021-08-03'),
 (8,  'Greta',   'Lind',      'greta.lind@example.se',    'Malmö',     '2021-09-14'),
 (9,  'Hiro',    'Tanaka',    'hiro.t@example.jp',        'Osaka',     '2021-10-02'),
 (10, 'Dana',    'Ilić',      'dana.ilic@example.com ',   'Zagreb',    '2021-10-20'),
 (11, 'Ivan',    'Petrov',    'ivan.petrov@example.bg',   'Sofia',     '2021-11-08'),
 (12, 'Fiona',   'Walsh',     'fiona.walsh@example.ie',   'Galway',    '2022-01-15'),
 (13, 'Jonas',   'Keller',    'jonas@example.de',         'Bern',      '2022-02-01'),
 (14, 'Ann',     'Berg',      'ann.berg@example.com',     'Bergen',    '2022-02-17'),
 (15, 'Kemal',   'Aydın',     'kemal.aydin@example.tr',   'İzmir',     '2022-03-09'),
 (16, 'Lena',    'Novak',     NULL,                       'Ljubljana', '2022-03-30'),
 (17, 'Lena',    'Novak',     NULL,                       'Ljubljana', '2022-04-02'),
 (18, 'Hiro',    'Tanaka',    'hiro.t@example.jp',        'Osaka',     '2022-05-21'),
 (19, 'Mia',     'Rossi',     'mia.rossi@example.it',     'Torino',    '2022-06-06'),
 (20, 'Greta',   'Lind',      'Greta.Lind@example.se',    'Malmö',     '2022-06-28');

-- Order lines keyed in twice: the same customer, product, quantity and day.
CREATE TABLE ORDERS (
    ORDER_ID     INTEGER,
    CUSTOMER_ID  INTEGER,
    PRODUCT_CODE TEXT,
    QUANTITY     INTEGER,
    ORDER_DATE   TEXT,
    AMOUNT       REAL
);
INSERT INTO ORDERS VALUES
 (1001, 1,  'P-100', 2, '2022-07-01', 39.80),
 (1002, 2,  'P-230', 1, '2022-07-01', 249.00),
 (1003, 1,  'P-100', 2, '2022-07-01', 39.80),
 (1004, 5,  'P-410', 5, '2022-07-02', 12.50),
 (1005, 9,  'P-230', 1, '2022-07-03', 249.00),
 (1006, 5,  'P-410', 5, '2022-07-02', 12.50),
 (1007, 11, 'P-120', 3, '2022-07-04', 59.70),
 (1008, 1,  'P-100', 2, '2022-07-05', 39.80),
 (1009, 13, 'P-300', 1, '2022-07-05', 89.90),
 (1010, 11, 'P-120', 3, '2022-07-04', 59.70),
 (1011, 19, 'P-410', 1, '2022-07-06', 2.50),
 (1012, 9,  'P-230', 1, '2022-07-03', 249.00);

-- A table without duplicates on any column.
CREATE TABLE PRODUCTS (
    PRODUCT_CODE TEXT,
    NAME         TEXT,
    UNIT_PRICE   REAL
);
INSERT INTO PRODUCTS VALUES
 ('P-100', 'Notebook A5, dotted', 19.90),
 ('P-120', 'Fountain pen, blue',  19.90),
 ('P-230', 'Desk lamp',          249.00),
 ('P-300', 'Paper tray',          89.90),
 ('P-410', 'Pencil, HB',           2.50);

-- An empty table: the copy has the columns and no rows.
CREATE TABLE RETURNS (
    RETURN_ID   INTEGER,
    ORDER_ID    INTEGER,
    REASON      TEXT
);

-- Survey answers with gaps: nulls and empty texts in the key columns count as the same value.
CREATE TABLE Survey_Answers (
    respondent TEXT,
    question   TEXT,
    answer     TEXT
);
INSERT INTO Survey_Answers VALUES
 ('r1', 'q1', 'yes'),
 ('r1', 'q2', NULL),
 ('r2', 'q1', 'no'),
 ('r1', 'q2', ''),
 (NULL, 'q1', 'yes'),
 (NULL, 'q1', 'yes'),
 ('r2', 'q1', 'no'),
 ('r3', NULL, NULL),
 ('r3', '',   NULL);

-- 100,000 sensor readings, about one in ten repeated on (SENSOR, READ_AT, VALUE).
CREATE TABLE SENSOR_READINGS (
    READING_ID INTEGER,
    SENSOR     TEXT,
    READ_AT    TEXT,
    VALUE      REAL,
    NOTE       TEXT
);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO SENSOR_READINGS
SELECT i,
       'S-' || printf('%03d', (CASE WHEN i % 10 = 0 THEN i - 7 ELSE i END) % 250),
       datetime('2023-01-01', '+' || ((CASE WHEN i % 10 = 0 THEN i - 7 ELSE i END) * 37) || ' seconds'),
       round(((CASE WHEN i % 10 = 0 THEN i - 7 ELSE i END) * 7919 % 10000) / 100.0, 2),
       CASE WHEN i % 97 = 0 THEN NULL ELSE 'batch ' || (i / 1000) END
FROM n;
