-- unreleased
-- description: kept back until the next version
ALTER TABLE `visit` ADD COLUMN `doctor` varchar(50) NULL;
