select c.Name, o.* from customers c join orders o on o.CUSTID = c.ID where c.City <> 'Leeds' order by 1
