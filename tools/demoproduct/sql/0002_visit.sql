-- description: visit table
CREATE TABLE `visit` (`id` int NOT NULL AUTO_INCREMENT, `patient_id` int NOT NULL, `visit_time` datetime NOT NULL, PRIMARY KEY (`id`)) DEFAULT CHARSET=gbk;
