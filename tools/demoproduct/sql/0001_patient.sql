-- description: patient table
CREATE TABLE `patient` (`id` int NOT NULL AUTO_INCREMENT, `name` varchar(50) NOT NULL, `birthday` date NULL, PRIMARY KEY (`id`)) DEFAULT CHARSET=gbk;
