-- description: visits by patient
ALTER TABLE `visit` ADD INDEX `idx_visit_patient` (`patient_id`);
