-- description: note column of the patient table
ALTER TABLE `patient` ADD COLUMN `note` varchar(255) NULL;
